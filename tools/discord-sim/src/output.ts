// Everything the simulator tells its controller goes out here: one JSON
// object per line on stdout, each stamped with the wall-clock time in
// milliseconds (fractional) so benchmarks can measure delivery latency.
import { performance } from "node:perf_hooks";

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };

export function nowMs(): number {
    return performance.timeOrigin + performance.now();
}

let quiet = false;

export function setQuiet(value: boolean): void {
    quiet = value;
}

export function emit(type: string, fields: Record<string, unknown> = {}): void {
    if (quiet) return;
    const line = JSON.stringify({ type, ...fields, t: Math.round(nowMs() * 1000) / 1000 });
    process.stdout.write(line + "\n");
}

export function logInfo(text: string): void {
    process.stderr.write(`[discord-sim] ${text}\n`);
}
