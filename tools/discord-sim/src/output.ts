// Everything the simulator tells its controller goes out here: one JSON
// object per line on stdout, each stamped with the wall-clock time in
// milliseconds (fractional) so benchmarks can measure delivery latency.
import { performance } from "node:perf_hooks";

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };

export function nowMs(): number {
    return performance.timeOrigin + performance.now();
}

/** Lines written even when events are off: the controller needs these to work at all. */
const ESSENTIAL = new Set(["ready", "reply", "fatal", "bye"]);
let eventsOn = true;

/** Turns the event lines off (or on again); stdout is a pipe nobody may be reading in the demo. */
export function setEvents(on: boolean): void {
    eventsOn = on;
}

export function emit(type: string, fields: Record<string, unknown> = {}): void {
    if (!eventsOn && !ESSENTIAL.has(type)) return;
    const line = JSON.stringify({ type, ...fields, t: Math.round(nowMs() * 1000) / 1000 });
    process.stdout.write(line + "\n");
}

export function logInfo(text: string): void {
    process.stderr.write(`[discord-sim] ${text}\n`);
}
