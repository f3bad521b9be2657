// Discord's IPC framing: an 8-byte header (opcode, then payload length, both
// 32-bit little-endian) followed by the payload, a UTF-8 JSON text or nothing.

export const OP_HANDSHAKE = 0;
export const OP_FRAME = 1;
export const OP_CLOSE = 2;
export const OP_PING = 3;
export const OP_PONG = 4;

const OP_NAMES = ["HANDSHAKE", "FRAME", "CLOSE", "PING", "PONG"];

export function opName(op: number): string {
    return OP_NAMES[op] ?? "UNKNOWN";
}

export function opFromName(value: unknown): number {
    if (typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= 0xffffffff) return value;
    if (typeof value === "string") {
        const index = OP_NAMES.indexOf(value.toUpperCase());
        if (index >= 0) return index;
    }
    throw new Error(`unknown IPC opcode ${JSON.stringify(value)}`);
}

/** One encoded frame. `declaredLength` replaces the true payload length in the header when given. */
export function encodeFrame(op: number, payload: Buffer, declaredLength?: number): Buffer {
    const header = Buffer.alloc(8);
    header.writeUInt32LE(op >>> 0, 0);
    header.writeUInt32LE((declaredLength ?? payload.length) >>> 0, 4);
    return Buffer.concat([header, payload]);
}

export interface IpcFrame {
    op: number;
    payload: Buffer;
}

/** Cuts frames out of a byte stream that arrives in arbitrary pieces. */
export class FrameDecoder {
    private buffer: Buffer = Buffer.alloc(0);

    constructor(private readonly maxPayload: number) {}

    /** Appends bytes and returns every complete frame; throws on a header announcing too much. */
    push(chunk: Buffer): IpcFrame[] {
        this.buffer = this.buffer.length === 0 ? chunk : Buffer.concat([this.buffer, chunk]);
        const frames: IpcFrame[] = [];
        while (this.buffer.length >= 8) {
            const op = this.buffer.readUInt32LE(0);
            const length = this.buffer.readUInt32LE(4);
            if (length > this.maxPayload) {
                throw new Error(`frame header announces ${length} bytes (limit ${this.maxPayload})`);
            }
            if (this.buffer.length < 8 + length) break;
            frames.push({ op, payload: Buffer.from(this.buffer.subarray(8, 8 + length)) });
            this.buffer = this.buffer.subarray(8 + length);
        }
        return frames;
    }

    get buffered(): number {
        return this.buffer.length;
    }
}
