// The Unix-socket side: a listener at discord-ipc-N, and one IpcLink per
// client speaking length-prefixed frames.
import * as fs from "node:fs";
import * as net from "node:net";
import * as path from "node:path";
import {
    encodeFrame,
    FrameDecoder,
    OP_CLOSE,
    OP_FRAME,
    OP_HANDSHAKE,
    OP_PING,
    OP_PONG,
    opName,
} from "./ipc_codec";
import { Delivery, Link, LinkHandler } from "./link";
import { emit } from "./output";

/** Frames from the client larger than this end the connection (the client never sends such). */
const MAX_CLIENT_PAYLOAD = 64 * 1024 * 1024;

export interface IpcBehaviour {
    answerPings: boolean;
}

function parsePayload(payload: Buffer): { json?: unknown; text?: string; error?: string } {
    if (payload.length === 0) return {};
    const text = payload.toString("utf8");
    try {
        return { json: JSON.parse(text) };
    } catch (err) {
        return { text, error: (err as Error).message };
    }
}

export class IpcLink extends Link {
    readonly kind = "ipc" as const;
    private readonly decoder = new FrameDecoder(MAX_CLIENT_PAYLOAD);

    constructor(socket: net.Socket, handler: LinkHandler, private readonly behaviour: IpcBehaviour, readonly socketPath: string) {
        super(socket, handler);
        socket.on("data", (chunk: Buffer) => this.onData(chunk));
    }

    describe(): Record<string, unknown> {
        return { conn: this.id, transport: "ipc", path: this.socketPath };
    }

    private onData(chunk: Buffer): void {
        let frames;
        try {
            frames = this.decoder.push(chunk);
        } catch (err) {
            emit("protocol_error", { conn: this.id, error: (err as Error).message });
            this.drop();
            return;
        }
        for (const frame of frames) {
            if (this.closed) return;
            this.onFrame(frame.op, frame.payload);
        }
    }

    private onFrame(op: number, payload: Buffer): void {
        const parsed = parsePayload(payload);
        emit("recv", {
            conn: this.id,
            transport: "ipc",
            op,
            op_name: opName(op),
            length: payload.length,
            payload: parsed.json === undefined ? null : parsed.json,
            ...(parsed.text !== undefined ? { text: parsed.text, json_error: parsed.error } : {}),
        });
        switch (op) {
            case OP_HANDSHAKE:
                this.onHandshake(parsed.json);
                return;
            case OP_FRAME:
                if (!this.opened) {
                    emit("protocol_error", { conn: this.id, error: "FRAME before HANDSHAKE" });
                    void this.closeWith(4000, "Expected a handshake first");
                    return;
                }
                if (parsed.json !== undefined) this.handler.onMessage(this, parsed.json);
                return;
            case OP_PING:
                if (this.behaviour.answerPings) void this.writeBytes(encodeFrame(OP_PONG, payload));
                return;
            case OP_CLOSE:
                void this.endAfterQueue();
                return;
            default:
                return;
        }
    }

    private onHandshake(value: unknown): void {
        if (this.opened) {
            emit("protocol_error", { conn: this.id, error: "second HANDSHAKE" });
            return;
        }
        const obj = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
        if (obj.v !== 1) {
            void this.closeWith(4004, `Invalid version: ${JSON.stringify(obj.v ?? null)}`);
            return;
        }
        if (typeof obj.client_id !== "string" || obj.client_id.length === 0) {
            void this.closeWith(4000, "Invalid Client ID");
            return;
        }
        this.clientId = obj.client_id;
        this.opened = true;
        emit("handshake", { ...this.describe(), client_id: this.clientId, payload: obj as never });
        this.handler.onOpen(this);
    }

    sendJson(value: unknown, delivery?: Delivery): Promise<void> {
        return this.writeBytes(encodeFrame(OP_FRAME, Buffer.from(JSON.stringify(value), "utf8")), delivery);
    }

    async closeWith(code: number | null, message: string | null, delivery?: Delivery): Promise<void> {
        const body: Record<string, unknown> = {};
        if (code !== null) body.code = code;
        if (message !== null) body.message = message;
        const payload = Object.keys(body).length === 0 ? Buffer.alloc(0) : Buffer.from(JSON.stringify(body), "utf8");
        await this.writeBytes(encodeFrame(OP_CLOSE, payload), delivery);
        await this.endAfterQueue();
    }

    ping(payload: string): Promise<void> {
        return this.writeBytes(encodeFrame(OP_PING, Buffer.from(payload, "utf8")));
    }
}

/** The folder a Discord client puts its socket in: the first of these variables that is set. */
export function defaultIpcDir(): string {
    for (const name of ["XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"]) {
        const value = process.env[name];
        if (value) return value;
    }
    return "/tmp";
}

function probe(socketPath: string): Promise<"free" | "live" | "stale"> {
    if (!fs.existsSync(socketPath)) return Promise.resolve("free");
    return new Promise((resolve) => {
        const client = net.connect(socketPath);
        client.once("connect", () => {
            client.destroy();
            resolve("live");
        });
        client.once("error", () => resolve("stale"));
    });
}

/** Picks discord-ipc-N: the index asked for, or the first one not taken by a live listener. */
export async function chooseIpcPath(dir: string, index: number | null): Promise<string> {
    const indexes = index === null ? [0, 1, 2, 3, 4, 5, 6, 7, 8, 9] : [index];
    for (const i of indexes) {
        const candidate = path.join(dir, `discord-ipc-${i}`);
        const state = await probe(candidate);
        if (state === "live") continue;
        if (state === "stale") fs.unlinkSync(candidate);
        return candidate;
    }
    throw new Error(
        index === null ? `every discord-ipc-0..9 in ${dir} is taken` : `${path.join(dir, `discord-ipc-${index}`)} is taken by a running listener`,
    );
}

export function listenIpc(
    socketPath: string,
    handler: LinkHandler,
    behaviour: IpcBehaviour,
    onLink: (link: IpcLink) => void,
): Promise<net.Server> {
    return new Promise((resolve, reject) => {
        const server = net.createServer((socket) => {
            const link = new IpcLink(socket, handler, behaviour, socketPath);
            onLink(link);
            emit("connected", link.describe());
        });
        server.once("error", reject);
        server.listen(socketPath, () => {
            server.off("error", reject);
            resolve(server);
        });
    });
}
