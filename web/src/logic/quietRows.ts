import type { OverlayUser } from '../bridge/types';

// In the "only speaking" layout a member's row fades out this long after they
// stop speaking, and comes back as soon as they speak again.
export const QUIET_AFTER_MS = 1_500;

// Tracks which members have been silent for longer than QUIET_AFTER_MS.
// Members seen silent from the start count as quiet at once; a member who
// stops speaking becomes quiet when the delay has passed. The view feeds it
// every overlay state and re-renders when it reports a new set.
export class QuietTracker {
  private quiet = new Set<string>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly speaking = new Set<string>();

  constructor(private readonly onChange: (quiet: ReadonlySet<string>) => void) {}

  // Every member of the channel, as a whole state lists them.
  update(users: readonly OverlayUser[]): void {
    // Copied only when something changes: most states of a full channel
    // change one member's mark.
    let next: Set<string> | null = null;
    const edit = () => (next ??= new Set(this.quiet));
    const present = new Set<string>();
    for (const user of users) {
      present.add(user.id);
      this.take(user, edit);
    }
    // Members who left are forgotten: their row follows its leave marks.
    for (const id of this.quiet) if (!present.has(id)) edit().delete(id);
    for (const id of [...this.timers.keys()]) if (!present.has(id)) this.cancel(id);
    for (const id of [...this.speaking]) if (!present.has(id)) this.speaking.delete(id);
    if (next) this.set(next);
  }

  // Members who changed in place (a speaking mark), every other member as
  // it was.
  changed(users: readonly OverlayUser[]): void {
    let next: Set<string> | null = null;
    for (const user of users) this.take(user, () => (next ??= new Set(this.quiet)));
    if (next) this.set(next);
  }

  private take(user: OverlayUser, edit: () => Set<string>) {
    if (user.speaking) {
      this.cancel(user.id);
      this.speaking.add(user.id);
      if (this.quiet.has(user.id)) edit().delete(user.id);
    } else if (this.speaking.delete(user.id)) {
      this.cancel(user.id);
      this.timers.set(
        user.id,
        setTimeout(() => {
          this.timers.delete(user.id);
          this.set(new Set(this.quiet).add(user.id));
        }, QUIET_AFTER_MS),
      );
    } else if (!this.timers.has(user.id) && !this.quiet.has(user.id)) {
      edit().add(user.id);
    }
  }

  dispose(): void {
    for (const handle of this.timers.values()) clearTimeout(handle);
    this.timers.clear();
  }

  private cancel(id: string) {
    const handle = this.timers.get(id);
    if (handle !== undefined) clearTimeout(handle);
    this.timers.delete(id);
  }

  private set(quiet: Set<string>) {
    this.quiet = quiet;
    this.onChange(quiet);
  }
}
