import { errorText } from '../bridge/bridge';

export const VOLUME_PAUSE_MS = 50;

export interface VolumeSender {
  push(volume: number): void;
  // Stops reporting results; a value already taken or pending is still sent.
  dispose(): void;
}

// Keeps one pending value and at most one request in flight, pausing between
// requests, so a fast drag sends the first value, then the latest value after
// each answer, and always the last one.
export function createVolumeSender(
  send: (volume: number) => Promise<unknown>,
  report: (error: string | null) => void,
  pause: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
): VolumeSender {
  let pending: number | undefined;
  let running = false;
  let disposed = false;

  async function run() {
    running = true;
    while (pending !== undefined) {
      const volume = pending;
      pending = undefined;
      try {
        await send(volume);
        if (!disposed) report(null);
      } catch (error) {
        if (!disposed) report(errorText(error));
      }
      await pause(VOLUME_PAUSE_MS);
    }
    running = false;
  }

  return {
    push(volume) {
      pending = volume;
      if (!running) void run();
    },
    dispose() {
      disposed = true;
    },
  };
}
