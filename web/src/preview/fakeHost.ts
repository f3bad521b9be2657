import type { HostBridge, Unlisten } from '../bridge/bridge';
import { sampleHistory, sampleOverlay, sampleSettings } from './sampleData';
import { DEFAULT_VIEW_OPTIONS, ROW_SIZES, type JoinHistoryEntry, type OverlayState, type SettingsView, type ViewOptions } from '../bridge/types';

// What a test or the preview may ask of the fake host before the page starts.
export interface PreviewScenario {
  settings?: Partial<SettingsView> | null;
  overlay?: Partial<OverlayState>;
  history?: JoinHistoryEntry[];
  viewOptions?: Partial<ViewOptions>;
  // null: config_dir fails.
  configDir?: string | null;
  // Commands that fail with the given text.
  fail?: Record<string, string>;
  // Commands whose replies wait until release() is called.
  hold?: string[];
}

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
}

const isUserId = (v: unknown) => typeof v === 'string' && /^[0-9]{1,20}$/.test(v);

// A stand-in for the program: keeps settings, overlay state and history in
// memory, answers the commands like the program does and broadcasts the same
// events. Every call is recorded for the page tests.
export class FakeHost implements HostBridge {
  readonly calls: FakeCall[] = [];
  settings: SettingsView | null;
  overlay: OverlayState;
  history: JoinHistoryEntry[];
  viewOptions: ViewOptions;
  configDir: string | null;
  fail: Record<string, string>;
  hold: Set<string>;
  private readonly handlers = new Map<string, Set<(payload: unknown) => void>>();
  private readonly held: Array<{ command: string; finish: () => void }> = [];
  // The overlay state as the page holds it.
  private pageOverlay: OverlayState | null = null;

  constructor(scenario: PreviewScenario = {}) {
    this.settings = scenario.settings === null ? null : { ...sampleSettings(), ...scenario.settings };
    this.overlay = { ...sampleOverlay(), ...scenario.overlay };
    this.history = scenario.history ?? sampleHistory();
    this.viewOptions = { ...DEFAULT_VIEW_OPTIONS, ...scenario.viewOptions };
    this.configDir = scenario.configDir === undefined ? '/home/you/.config/com.tamber.parlo' : scenario.configDir;
    this.fail = { ...scenario.fail };
    this.hold = new Set(scenario.hold ?? []);
  }

  invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ command, args: structuredClone(args) });
    const outcome = new Promise<unknown>((resolve, reject) => {
      const finish = () => {
        if (command in this.fail) {
          reject(this.fail[command]);
          return;
        }
        try {
          const answer = structuredClone(this.answer(command, args));
          if (command === 'get_overlay_state') this.pageOverlay = answer as OverlayState;
          resolve(answer);
        } catch (error) {
          reject(error instanceof Error ? error.message : String(error));
        }
      };
      if (this.hold.has(command)) this.held.push({ command, finish });
      else finish();
    });
    return outcome;
  }

  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    const entry = (payload: unknown) => handler(payload);
    set.add(entry);
    return Promise.resolve(() => void this.handlers.get(event)?.delete(entry));
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  emit(event: string, payload: unknown): void {
    if (event === 'overlay-state') {
      const state = this.asThePageHasIt(structuredClone(payload) as OverlayState);
      for (const handler of [...(this.handlers.get(event) ?? [])]) handler(state);
      return;
    }
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(structuredClone(payload));
  }

  // The program sends a state whose members all kept their places as the
  // change of the members that changed, and the page's copy keeps the other
  // members' objects: so does this.
  private asThePageHasIt(state: OverlayState): OverlayState {
    const before = this.pageOverlay;
    this.pageOverlay = state;
    if (!before || !Array.isArray(state.users) || before.users.length !== state.users.length) return state;
    if (state.users.some((u, i) => u.id !== before.users[i].id)) return state;
    state.users = state.users.map((u, i) => (JSON.stringify(u) === JSON.stringify(before.users[i]) ? before.users[i] : u));
    return state;
  }

  // Answers the oldest held call (of one command, when named); false when none waits.
  release(command?: string): boolean {
    const at = this.held.findIndex((h) => command === undefined || h.command === command);
    if (at < 0) return false;
    const [item] = this.held.splice(at, 1);
    item.finish();
    return true;
  }

  heldCount(command?: string): number {
    return this.held.filter((h) => command === undefined || h.command === command).length;
  }

  setOverlay(patch: Partial<OverlayState>): void {
    this.overlay = { ...this.overlay, ...patch };
    this.emit('overlay-state', this.overlay);
  }

  private view(): SettingsView {
    if (!this.settings) throw new Error('settings are not available');
    return this.settings;
  }

  private change(patch: Partial<SettingsView>, announce = true): SettingsView {
    this.settings = { ...this.view(), ...patch };
    if (announce) this.emit('settings-changed', this.settings);
    return this.settings;
  }

  private answer(command: string, args: Record<string, unknown>): unknown {
    const value = args.value;
    switch (command) {
      case 'get_settings':
        return this.view();
      case 'get_overlay_state':
        return this.overlay;
      case 'config_dir':
        if (this.configDir === null) throw new Error('could not find the configuration folder');
        return this.configDir;
      case 'save_credentials': {
        const id = String(args.clientId ?? '').trim();
        const secret = String(args.clientSecret ?? '');
        const s = this.view();
        // Both emptied: back to the built-in application. Announced like the host.
        return this.change({
          client_id: id,
          client_secret: secret !== '' ? secret : id === '' ? '' : s.client_secret,
          has_credentials: s.has_builtin_credentials || id !== '',
        });
      }
      case 'connect_discord':
        this.setOverlay({ status: 'connecting', message: null });
        return null;
      case 'disconnect_discord':
        this.setOverlay({ status: 'idle', message: null, channel: null, users: [] });
        return null;
      case 'reauthorize_discord':
        this.settings = this.settings && { ...this.settings, has_token: false };
        this.setOverlay({ status: 'authorizing', message: null });
        return null;
      case 'set_pinned': {
        const view = this.change({ pinned: value === true }, false);
        this.emit('pin-changed', view.pinned);
        this.emit('settings-changed', view);
        return view;
      }
      case 'set_click_through': {
        if (this.view().click_through === (value === true)) return this.view();
        const view = this.change({ click_through: value === true });
        this.emit('click-through-toast', view.click_through);
        return view;
      }
      case 'set_alignment': {
        const text = String(value).replace(/[A-Z]/g, (c) => c.toLowerCase());
        if (text !== 'left' && text !== 'right') throw new Error('alignment must be left or right');
        if (this.view().alignment === text) return this.view();
        return this.change({ alignment: text });
      }
      case 'set_opacity':
        return this.change({ opacity: Math.min(100, Math.max(20, Number(value))) });
      case 'set_keep_names_visible':
        return this.change({ keep_names_visible: value === true });
      case 'set_launch_at_startup':
        return this.change({ launch_at_startup: value === true });
      case 'set_only_show_while_discord_running':
        return this.change({ only_show_while_discord_running: value === true });
      case 'set_join_history_enabled':
        return this.change({ join_history_enabled: value === true });
      case 'get_join_history':
        return this.history;
      case 'clear_join_history':
        this.history = [];
        this.emit('join-history-updated', []);
        return [];
      case 'set_user_volume': {
        if (!isUserId(args.userId)) throw new Error("That isn't a Discord user.");
        const volume = Number(args.volume);
        if (typeof args.volume !== 'number' || !Number.isFinite(volume)) throw new Error('Volume must be a number.');
        if (this.overlay.status !== 'connected') throw new Error('Not connected to Discord.');
        const clamped = Math.min(200, Math.max(0, volume));
        this.overlay = {
          ...this.overlay,
          users: this.overlay.users.map((u) => (u.id === args.userId ? { ...u, volume: clamped } : u)),
        };
        return clamped;
      }
      case 'open_discord_profile':
        if (!isUserId(args.userId)) throw new Error("That isn't a Discord user.");
        return null;
      case 'open_url': {
        const url = String(args.url ?? '');
        if (!/^(https?|mailto|tel):/i.test(url)) throw new Error('Only web, mail and phone addresses can be opened.');
        return null;
      }
      case 'get_view_options':
        return this.viewOptions;
      case 'set_view_options': {
        const changes = (value ?? {}) as Record<string, unknown>;
        const next: Record<string, unknown> = { ...this.viewOptions };
        for (const [key, v] of Object.entries(changes)) {
          if (key === 'size') {
            if (!ROW_SIZES.includes(v as never)) throw new Error('The size must be 75, 100, 125 or 150.');
          } else if (key in this.viewOptions && key !== 'desktop_reduce_motion') {
            if (typeof v !== 'boolean') throw new Error(`The view option ${key} must be true or false.`);
          } else {
            throw new Error('There is no such view option.');
          }
          next[key] = v;
        }
        this.viewOptions = next as unknown as ViewOptions;
        this.emit('view-options-changed', this.viewOptions);
        return this.viewOptions;
      }
      case 'open_settings':
      case 'window_start_dragging':
        return null;
      default:
        throw new Error(`unknown command ${command}`);
    }
  }
}
