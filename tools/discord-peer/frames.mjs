// Discord's IPC framing: an 8-byte header of two unsigned 32-bit
// little-endian numbers (opcode, payload length), then the payload, a JSON
// text.
export const OP = { HANDSHAKE: 0, FRAME: 1, CLOSE: 2, PING: 3, PONG: 4 };
export const OP_NAMES = Object.fromEntries(Object.entries(OP).map(([name, op]) => [op, name]));

// One frame; `payload` is a value to write as JSON, a string or a Buffer.
export function encodeFrame(op, payload) {
  const body = Buffer.isBuffer(payload) ? payload : Buffer.from(typeof payload === 'string' ? payload : JSON.stringify(payload));
  const header = Buffer.alloc(8);
  header.writeUInt32LE(op, 0);
  header.writeUInt32LE(body.length, 4);
  return Buffer.concat([header, body]);
}

// Cuts frames out of the bytes of one connection as they come.
export class FrameReader {
  constructor(limit = 64 * 1024 * 1024) {
    this.buffer = Buffer.alloc(0);
    this.limit = limit;
  }

  // The whole frames the new bytes complete: [{ op, payload: Buffer }].
  push(chunk) {
    this.buffer = this.buffer.length ? Buffer.concat([this.buffer, chunk]) : chunk;
    const frames = [];
    while (this.buffer.length >= 8) {
      const length = this.buffer.readUInt32LE(4);
      if (length > this.limit) throw new Error(`a frame of ${length} bytes`);
      if (this.buffer.length < 8 + length) break;
      frames.push({ op: this.buffer.readUInt32LE(0), payload: this.buffer.subarray(8, 8 + length) });
      this.buffer = this.buffer.subarray(8 + length);
    }
    return frames;
  }
}
