// The local RPC WebSocket: a bare RFC 6455 server on 127.0.0.1, enough of it
// to speak to one client per connection and to misbehave on purpose.
import * as crypto from "node:crypto";
import * as net from "node:net";
import { Delivery, Link, LinkHandler } from "./link";
import { emit } from "./output";

const WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const MAX_MESSAGE = 64 * 1024 * 1024;

export const WS_TEXT = 1;
export const WS_BINARY = 2;
export const WS_CLOSE = 8;
export const WS_PING = 9;
export const WS_PONG = 10;

export type PortMode = "normal" | "hang" | "reject-origin" | "reject-origin-http";
export const PORT_MODES: PortMode[] = ["normal", "hang", "reject-origin", "reject-origin-http"];

export interface WsBehaviour {
    /** The Origin header value accepted; others are closed with 4001. */
    allowedOrigin: string;
}

/** One server-to-client frame (never masked). `declaredLength` overrides the length field. */
export function encodeWsFrame(opcode: number, payload: Buffer, fin = true, declaredLength?: number): Buffer {
    const length = declaredLength ?? payload.length;
    let header: Buffer;
    if (length < 126) {
        header = Buffer.from([(fin ? 0x80 : 0) | opcode, length]);
    } else if (length < 0x10000) {
        header = Buffer.alloc(4);
        header[0] = (fin ? 0x80 : 0) | opcode;
        header[1] = 126;
        header.writeUInt16BE(length, 2);
    } else {
        header = Buffer.alloc(10);
        header[0] = (fin ? 0x80 : 0) | opcode;
        header[1] = 127;
        header.writeBigUInt64BE(BigInt(length), 2);
    }
    return Buffer.concat([header, payload]);
}

export function closePayload(code: number | null, reason: string | null): Buffer {
    if (code === null) return Buffer.alloc(0);
    const text = Buffer.from(reason ?? "", "utf8");
    const out = Buffer.alloc(2 + text.length);
    out.writeUInt16BE(code, 0);
    text.copy(out, 2);
    return out;
}

interface ParsedRequest {
    method: string;
    target: string;
    headers: Record<string, string>;
}

function parseRequest(head: string): ParsedRequest | null {
    const lines = head.split("\r\n");
    const [method, target] = (lines[0] ?? "").split(" ");
    if (!method || !target) return null;
    const headers: Record<string, string> = {};
    for (const line of lines.slice(1)) {
        const colon = line.indexOf(":");
        if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    return { method, target, headers };
}

function httpResponse(status: string, body: string, contentType = "application/json"): Buffer {
    const bytes = Buffer.from(body, "utf8");
    return Buffer.concat([
        Buffer.from(
            `HTTP/1.1 ${status}\r\nContent-Type: ${contentType}\r\nContent-Length: ${bytes.length}\r\nConnection: close\r\n\r\n`,
            "latin1",
        ),
        bytes,
    ]);
}

export class WsLink extends Link {
    readonly kind = "websocket" as const;
    private input: Buffer = Buffer.alloc(0);
    private upgraded = false;
    private fragments: Buffer[] = [];
    private fragmentOpcode = 0;
    query: Record<string, string> = {};

    constructor(
        socket: net.Socket,
        handler: LinkHandler,
        private readonly behaviour: WsBehaviour,
        readonly port: number,
        private readonly mode: PortMode,
    ) {
        super(socket, handler);
        socket.setNoDelay(true);
        socket.on("data", (chunk: Buffer) => this.onData(chunk));
    }

    describe(): Record<string, unknown> {
        return { conn: this.id, transport: "websocket", port: this.port };
    }

    private onData(chunk: Buffer): void {
        this.input = this.input.length === 0 ? chunk : Buffer.concat([this.input, chunk]);
        if (!this.upgraded) {
            const end = this.input.indexOf("\r\n\r\n");
            if (end < 0) {
                if (this.input.length > 65536) this.drop();
                return;
            }
            const head = this.input.subarray(0, end).toString("latin1");
            this.input = this.input.subarray(end + 4);
            this.onRequest(parseRequest(head));
            if (!this.upgraded) return;
        }
        this.readFrames();
    }

    private onRequest(request: ParsedRequest | null): void {
        if (!request) {
            void this.writeBytes(httpResponse("400 Bad Request", '{"code":0,"message":"400: Bad Request"}'));
            void this.endAfterQueue();
            return;
        }
        const url = new URL(request.target, "http://127.0.0.1");
        this.query = Object.fromEntries(url.searchParams.entries());
        const origin = request.headers["origin"] ?? null;
        emit("ws_request", {
            ...this.describe(),
            path: url.pathname,
            query: this.query,
            origin,
            headers: request.headers,
            mode: this.mode,
        });
        if (this.mode === "hang") return;
        if (this.mode === "reject-origin-http") {
            void this.writeBytes(httpResponse("403 Forbidden", "Invalid Origin (4001)", "text/plain"));
            void this.endAfterQueue();
            return;
        }
        const key = request.headers["sec-websocket-key"];
        const isUpgrade =
            request.method === "GET" &&
            (request.headers["upgrade"] ?? "").toLowerCase() === "websocket" &&
            (request.headers["connection"] ?? "").toLowerCase().includes("upgrade") &&
            key !== undefined;
        if (!isUpgrade) {
            void this.writeBytes(httpResponse("404 Not Found", '{"code":0,"message":"404: Not Found"}'));
            void this.endAfterQueue();
            return;
        }
        const accept = crypto.createHash("sha1").update(key + WS_GUID).digest("base64");
        this.upgraded = true;
        void this.writeBytes(
            Buffer.from(
                `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`,
                "latin1",
            ),
        );
        // Discord accepts the upgrade and then says no with a close code.
        if (this.mode === "reject-origin" || origin !== this.behaviour.allowedOrigin) {
            void this.closeWith(4001, "Invalid Origin");
            return;
        }
        if (this.query.v !== "1") {
            void this.closeWith(4004, "Invalid Version");
            return;
        }
        if (this.query.encoding !== undefined && this.query.encoding !== "json") {
            void this.closeWith(4005, "Invalid Encoding");
            return;
        }
        if (!this.query.client_id) {
            void this.closeWith(4000, "Invalid Client ID");
            return;
        }
        this.clientId = this.query.client_id;
        this.opened = true;
        emit("handshake", { ...this.describe(), client_id: this.clientId, query: this.query, origin });
        this.handler.onOpen(this);
    }

    private readFrames(): void {
        while (!this.closed && this.input.length >= 2) {
            const b0 = this.input[0];
            const b1 = this.input[1];
            const fin = (b0 & 0x80) !== 0;
            const opcode = b0 & 0x0f;
            const masked = (b1 & 0x80) !== 0;
            let length = b1 & 0x7f;
            let offset = 2;
            if (length === 126) {
                if (this.input.length < 4) return;
                length = this.input.readUInt16BE(2);
                offset = 4;
            } else if (length === 127) {
                if (this.input.length < 10) return;
                const big = this.input.readBigUInt64BE(2);
                if (big > BigInt(MAX_MESSAGE)) {
                    emit("protocol_error", { conn: this.id, error: `frame of ${big} bytes` });
                    void this.closeWith(1009, "Message too big");
                    return;
                }
                length = Number(big);
                offset = 10;
            }
            if (masked) offset += 4;
            if (this.input.length < offset + length) return;
            const payload = Buffer.from(this.input.subarray(offset, offset + length));
            if (masked) {
                const mask = this.input.subarray(offset - 4, offset);
                for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i & 3];
            }
            this.input = this.input.subarray(offset + length);
            if (!masked) {
                emit("protocol_error", { conn: this.id, error: "unmasked frame from the client" });
                void this.closeWith(1002, "Frames from a client must be masked");
                return;
            }
            this.onFrame(fin, opcode, payload);
        }
    }

    private onFrame(fin: boolean, opcode: number, payload: Buffer): void {
        if (opcode === WS_CLOSE) {
            const code = payload.length >= 2 ? payload.readUInt16BE(0) : null;
            const reason = payload.length > 2 ? payload.subarray(2).toString("utf8") : "";
            emit("recv", { conn: this.id, transport: "websocket", kind: "close", code, reason });
            void this.writeBytes(encodeWsFrame(WS_CLOSE, payload.subarray(0, Math.min(payload.length, 2))));
            void this.endAfterQueue();
            return;
        }
        if (opcode === WS_PING) {
            emit("recv", { conn: this.id, transport: "websocket", kind: "ping", text: payload.toString("utf8") });
            void this.writeBytes(encodeWsFrame(WS_PONG, payload));
            return;
        }
        if (opcode === WS_PONG) {
            emit("recv", { conn: this.id, transport: "websocket", kind: "pong", text: payload.toString("utf8") });
            return;
        }
        if (opcode === 0) {
            this.fragments.push(payload);
        } else {
            this.fragments = [payload];
            this.fragmentOpcode = opcode;
        }
        if (!fin) return;
        const message = Buffer.concat(this.fragments);
        this.fragments = [];
        const kind = this.fragmentOpcode === WS_BINARY ? "binary" : this.fragmentOpcode === WS_TEXT ? "text" : `opcode-${this.fragmentOpcode}`;
        const text = message.toString("utf8");
        let json: unknown = undefined;
        let error: string | undefined;
        try {
            json = JSON.parse(text);
        } catch (err) {
            error = (err as Error).message;
        }
        emit("recv", {
            conn: this.id,
            transport: "websocket",
            kind,
            length: message.length,
            payload: json === undefined ? null : json,
            ...(json === undefined ? { text, json_error: error } : {}),
        });
        if (json !== undefined && this.opened) this.handler.onMessage(this, json);
    }

    sendJson(value: unknown, delivery?: Delivery): Promise<void> {
        return this.writeBytes(encodeWsFrame(WS_TEXT, Buffer.from(JSON.stringify(value), "utf8")), delivery);
    }

    async closeWith(code: number | null, message: string | null, delivery?: Delivery): Promise<void> {
        await this.writeBytes(encodeWsFrame(WS_CLOSE, closePayload(code, message)), delivery);
        await this.endAfterQueue();
    }

    ping(payload: string): Promise<void> {
        return this.writeBytes(encodeWsFrame(WS_PING, Buffer.from(payload, "utf8")));
    }
}

export function listenWs(
    port: number,
    mode: PortMode,
    handler: LinkHandler,
    behaviour: WsBehaviour,
    onLink: (link: WsLink) => void,
): Promise<net.Server> {
    return new Promise((resolve, reject) => {
        const server = net.createServer((socket) => {
            const actualPort = (server.address() as net.AddressInfo).port;
            const link = new WsLink(socket, handler, behaviour, actualPort, mode);
            onLink(link);
            emit("connected", link.describe());
        });
        server.once("error", reject);
        server.listen({ port, host: "127.0.0.1", exclusive: true }, () => {
            server.off("error", reject);
            resolve(server);
        });
    });
}
