// Test-side helpers: the simulator as a child process with its control
// channel, and bare IPC and WebSocket peers written apart from the
// simulator's own codecs, so the tests check the bytes on the wire.
import { ChildProcessWithoutNullStreams, spawn } from "node:child_process";
import * as crypto from "node:crypto";
import * as fs from "node:fs";
import * as net from "node:net";
import * as os from "node:os";
import * as path from "node:path";
import * as readline from "node:readline";

export type Json = any; // eslint-disable-line @typescript-eslint/no-explicit-any

const MAIN = path.join(__dirname, "..", "main.js");

export class SimProcess {
    readonly events: Json[] = [];
    private readonly replies = new Map<number, Json>();
    private waiters: (() => void)[] = [];
    private nextId = 1;
    ready!: Json;
    exited = false;

    private constructor(readonly child: ChildProcessWithoutNullStreams, readonly dir: string) {
        const lines = readline.createInterface({ input: child.stdout });
        lines.on("line", (line) => {
            const value = JSON.parse(line);
            if (value.type === "reply" && typeof value.id === "number") this.replies.set(value.id, value);
            else this.events.push(value);
            this.wake();
        });
        child.on("exit", () => {
            this.exited = true;
            this.wake();
        });
        child.stderr.on("data", () => undefined);
    }

    /** Starts the simulator with its IPC socket in a fresh folder and no WebSocket unless args say otherwise. */
    static async start(args: string[] = []): Promise<SimProcess> {
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), "parlo-simtest-"));
        const base = args.some((a) => a.startsWith("--ws-port")) ? [] : ["--no-ws"];
        const child = spawn(process.execPath, [MAIN, "--ipc-dir", dir, ...base, ...args], { stdio: "pipe" });
        const sim = new SimProcess(child, dir);
        sim.ready = await sim.waitEvent((e) => e.type === "ready" || e.type === "fatal", 20000);
        if (sim.ready.type === "fatal") throw new Error(`simulator failed: ${sim.ready.error}`);
        return sim;
    }

    private wake(): void {
        const waiters = this.waiters;
        this.waiters = [];
        for (const w of waiters) w();
    }

    private async until<T>(probe: () => T | undefined, timeoutMs: number, what: string): Promise<T> {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            const found = probe();
            if (found !== undefined) return found;
            const left = deadline - Date.now();
            if (left <= 0 || this.exited) throw new Error(`timed out waiting for ${what}`);
            await new Promise<void>((resolve) => {
                const timer = setTimeout(resolve, left);
                this.waiters.push(() => {
                    clearTimeout(timer);
                    resolve();
                });
            });
        }
    }

    /** Sends a control command and resolves with its reply; rejects when the reply says it failed. */
    async command(cmd: Json, timeoutMs = 10000): Promise<Json> {
        const id = this.nextId++;
        this.child.stdin.write(JSON.stringify({ ...cmd, id }) + "\n");
        const reply = await this.until(() => this.replies.get(id), timeoutMs, `reply to ${JSON.stringify(cmd)}`);
        if (!reply.ok) throw new Error(reply.error);
        return reply;
    }

    /** Takes the oldest event that matches (removing it). */
    waitEvent(match: (e: Json) => boolean, timeoutMs = 5000): Promise<Json> {
        return this.until(
            () => {
                const i = this.events.findIndex(match);
                return i < 0 ? undefined : this.events.splice(i, 1)[0];
            },
            timeoutMs,
            "an event",
        );
    }

    /** The next message from the client whose cmd (and evt) match. */
    async waitCommand(cmd: string, evt?: string): Promise<Json> {
        const e = await this.waitEvent((e) => e.type === "recv" && e.payload?.cmd === cmd && (evt === undefined || e.payload?.evt === evt));
        return e.payload;
    }

    async stop(): Promise<number | null> {
        if (!this.exited) {
            const done = new Promise<number | null>((resolve) => this.child.once("exit", (code) => resolve(code)));
            this.child.stdin.end();
            const code = await done;
            fs.rmSync(this.dir, { recursive: true, force: true });
            return code;
        }
        fs.rmSync(this.dir, { recursive: true, force: true });
        return this.child.exitCode;
    }
}

/** Reads a byte stream into a buffer and lets a test wait for a number of bytes or for the end. */
class ByteReader {
    buffer = Buffer.alloc(0);
    ended = false;
    private waiters: (() => void)[] = [];

    constructor(socket: net.Socket) {
        socket.on("data", (chunk: Buffer) => {
            this.buffer = Buffer.concat([this.buffer, chunk]);
            this.wake();
        });
        socket.on("close", () => {
            this.ended = true;
            this.wake();
        });
        socket.on("error", () => undefined);
    }

    private wake(): void {
        const w = this.waiters;
        this.waiters = [];
        for (const f of w) f();
    }

    async take(n: number, timeoutMs = 5000): Promise<Buffer> {
        const deadline = Date.now() + timeoutMs;
        while (this.buffer.length < n) {
            if (this.ended) throw new Error(`stream ended with ${this.buffer.length} of ${n} bytes`);
            const left = deadline - Date.now();
            if (left <= 0) throw new Error(`timed out waiting for ${n} bytes (have ${this.buffer.length})`);
            await new Promise<void>((resolve) => {
                const t = setTimeout(resolve, left);
                this.waiters.push(() => {
                    clearTimeout(t);
                    resolve();
                });
            });
        }
        const out = this.buffer.subarray(0, n);
        this.buffer = this.buffer.subarray(n);
        return out;
    }

    async end(timeoutMs = 5000): Promise<void> {
        const deadline = Date.now() + timeoutMs;
        while (!this.ended) {
            if (Date.now() >= deadline) throw new Error("stream did not end");
            await new Promise((r) => setTimeout(r, 10));
        }
    }
}

export class IpcPeer {
    readonly reader: ByteReader;
    private constructor(readonly socket: net.Socket) {
        this.reader = new ByteReader(socket);
    }

    static connect(socketPath: string): Promise<IpcPeer> {
        return new Promise((resolve, reject) => {
            const socket = net.connect(socketPath, () => resolve(new IpcPeer(socket)));
            socket.once("error", reject);
        });
    }

    static frame(op: number, payload: string | Buffer): Buffer {
        const body = typeof payload === "string" ? Buffer.from(payload) : payload;
        const header = Buffer.alloc(8);
        header.writeUInt32LE(op, 0);
        header.writeUInt32LE(body.length, 4);
        return Buffer.concat([header, body]);
    }

    write(bytes: Buffer): void {
        this.socket.write(bytes);
    }

    send(op: number, payload: unknown): void {
        this.write(IpcPeer.frame(op, typeof payload === "string" ? payload : JSON.stringify(payload)));
    }

    async readFrame(): Promise<{ op: number; payload: string }> {
        const header = await this.reader.take(8);
        const length = header.readUInt32LE(4);
        const payload = length > 0 ? await this.reader.take(length) : Buffer.alloc(0);
        return { op: header.readUInt32LE(0), payload: payload.toString("utf8") };
    }

    async readJson(): Promise<Json> {
        const f = await this.readFrame();
        if (f.op !== 1) throw new Error(`expected a FRAME, got opcode ${f.op} ${f.payload}`);
        return JSON.parse(f.payload);
    }

    /** Connects, sends the handshake and reads READY. */
    static async open(socketPath: string, clientId = "123"): Promise<IpcPeer> {
        const peer = await IpcPeer.connect(socketPath);
        peer.send(0, { client_id: clientId, v: 1 });
        const ready = await peer.readJson();
        if (ready.evt !== "READY") throw new Error(`expected READY, got ${JSON.stringify(ready)}`);
        return peer;
    }

    /** Sends a command with a fresh nonce and reads until the reply with that nonce. */
    async call(cmd: string, args: Json = {}, evt?: string): Promise<Json> {
        const nonce = crypto.randomUUID();
        this.send(1, { args, cmd, ...(evt ? { evt } : {}), nonce });
        for (;;) {
            const m = await this.readJson();
            if (m.nonce === nonce) return m;
        }
    }

    close(): void {
        this.socket.destroy();
    }
}

export interface WsMessage {
    opcode: number;
    data: Buffer;
}

export class WsPeer {
    readonly reader: ByteReader;
    status = "";
    private constructor(readonly socket: net.Socket) {
        this.reader = new ByteReader(socket);
    }

    /** Sends the opening request; resolves with the peer and the response head (status line and headers). */
    static async connect(port: number, opts: { origin?: string | null; query?: string } = {}): Promise<WsPeer> {
        const socket = await new Promise<net.Socket>((resolve, reject) => {
            const s = net.connect(port, "127.0.0.1", () => resolve(s));
            s.once("error", reject);
        });
        const peer = new WsPeer(socket);
        const key = crypto.randomBytes(16).toString("base64");
        const origin = opts.origin === undefined ? "https://localhost" : opts.origin;
        socket.write(
            `GET /?${opts.query ?? "v=1&client_id=123&encoding=json"} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` +
                `Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n` +
                (origin !== null ? `Origin: ${origin}\r\n` : "") +
                "\r\n",
        );
        return peer;
    }

    /** Reads the response head; returns its status line. */
    async readHead(timeoutMs = 5000): Promise<string> {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            const end = this.reader.buffer.indexOf("\r\n\r\n");
            if (end >= 0) {
                const head = (await this.reader.take(end + 4)).toString("latin1");
                this.status = head.split("\r\n")[0];
                return this.status;
            }
            if (this.reader.ended) throw new Error("ended before the response head");
            if (Date.now() > deadline) throw new Error("no response head");
            await new Promise((r) => setTimeout(r, 5));
        }
    }

    sendText(text: string): void {
        const payload = Buffer.from(text);
        const mask = crypto.randomBytes(4);
        const masked = Buffer.from(payload.map((b, i) => b ^ mask[i & 3]));
        let header: Buffer;
        if (payload.length < 126) header = Buffer.from([0x81, 0x80 | payload.length]);
        else {
            header = Buffer.from([0x81, 0x80 | 126, 0, 0]);
            header.writeUInt16BE(payload.length, 2);
        }
        this.socket.write(Buffer.concat([header, mask, masked]));
    }

    async readMessage(): Promise<WsMessage> {
        const head = await this.reader.take(2);
        let length = head[1] & 0x7f;
        if (length === 126) length = (await this.reader.take(2)).readUInt16BE(0);
        else if (length === 127) length = Number((await this.reader.take(8)).readBigUInt64BE(0));
        const data = length > 0 ? Buffer.from(await this.reader.take(length)) : Buffer.alloc(0);
        return { opcode: head[0] & 0x0f, data };
    }

    async readJson(): Promise<Json> {
        const m = await this.readMessage();
        if (m.opcode !== 1) throw new Error(`expected a text message, got opcode ${m.opcode}`);
        return JSON.parse(m.data.toString("utf8"));
    }

    close(): void {
        this.socket.destroy();
    }
}

/** A free TCP port on 127.0.0.1 (free when asked; good enough for tests run one at a time). */
export function freePort(): Promise<number> {
    return new Promise((resolve) => {
        const s = net.createServer();
        s.listen(0, "127.0.0.1", () => {
            const port = (s.address() as net.AddressInfo).port;
            s.close(() => resolve(port));
        });
    });
}
