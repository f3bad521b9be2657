// What every client connection has in common, whatever its transport: an id
// for the controller, an ordered write queue (so split or delayed writes never
// interleave with later ones), and the RPC session state the command handler
// keeps for it.
import * as net from "node:net";
import { emit } from "./output";

/** How bytes are handed to the socket: whole, or cut into pieces with pauses between them. */
export interface Delivery {
    /** Sizes of the first pieces; whatever is left goes out as the last piece. */
    chunks?: number[];
    /** Random piece sizes between these bounds (inclusive). */
    chunk_min?: number;
    chunk_max?: number;
    /** Pause between pieces, fixed or a random value in [min, max]. */
    gap_ms?: number | [number, number];
}

export interface LinkHandler {
    /** The client's opening (IPC HANDSHAKE frame or WebSocket upgrade) was accepted. */
    onOpen(link: Link): void;
    /** A JSON message from the client (IPC FRAME or WebSocket text/binary). */
    onMessage(link: Link, message: unknown): void;
    onClosed(link: Link): void;
}

export interface SessionState {
    authenticated: boolean;
    accessToken: string | null;
    scopes: string[];
    /** "VOICE_CHANNEL_SELECT" or "EVENT:channel_id" for the channel events. */
    subscriptions: Set<string>;
}

let nextLinkId = 1;

function randomInt(min: number, max: number): number {
    return min + Math.floor(Math.random() * (max - min + 1));
}

export function cutPieces(bytes: Buffer, delivery?: Delivery): Buffer[] {
    if (!delivery || bytes.length === 0) return [bytes];
    const pieces: Buffer[] = [];
    let offset = 0;
    if (delivery.chunks && delivery.chunks.length > 0) {
        for (const size of delivery.chunks) {
            if (offset >= bytes.length) break;
            const n = Math.max(0, Math.min(size, bytes.length - offset));
            pieces.push(bytes.subarray(offset, offset + n));
            offset += n;
        }
    } else if (delivery.chunk_min !== undefined || delivery.chunk_max !== undefined) {
        const min = Math.max(1, delivery.chunk_min ?? 1);
        const max = Math.max(min, delivery.chunk_max ?? min);
        while (offset < bytes.length) {
            const n = Math.min(randomInt(min, max), bytes.length - offset);
            pieces.push(bytes.subarray(offset, offset + n));
            offset += n;
        }
    }
    if (offset < bytes.length) pieces.push(bytes.subarray(offset));
    return pieces.filter((p) => p.length > 0);
}

function gapFor(delivery?: Delivery): number {
    const gap = delivery?.gap_ms;
    if (gap === undefined) return delivery && (delivery.chunks || delivery.chunk_min || delivery.chunk_max) ? 10 : 0;
    if (Array.isArray(gap)) return randomInt(Math.max(0, gap[0]), Math.max(gap[0], gap[1]));
    return Math.max(0, gap);
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export abstract class Link {
    readonly id = nextLinkId++;
    abstract readonly kind: "ipc" | "websocket";
    clientId: string | null = null;
    opened = false;
    closed = false;
    readonly session: SessionState = { authenticated: false, accessToken: null, scopes: [], subscriptions: new Set() };
    private queue: Promise<void> = Promise.resolve();

    constructor(protected readonly socket: net.Socket, protected readonly handler: LinkHandler) {
        socket.on("close", () => this.markClosed("socket closed"));
        socket.on("error", (err) => emit("link_error", { conn: this.id, error: err.message }));
    }

    /** Queues bytes for the socket; resolves once they (and everything queued before) are written. */
    writeBytes(bytes: Buffer, delivery?: Delivery): Promise<void> {
        const job = this.queue.then(async () => {
            const pieces = cutPieces(bytes, delivery);
            for (let i = 0; i < pieces.length; i++) {
                if (this.closed || this.socket.destroyed || this.socket.writableEnded) return;
                await new Promise<void>((resolve) => this.socket.write(pieces[i], () => resolve()));
                if (i + 1 < pieces.length) {
                    const gap = gapFor(delivery);
                    if (gap > 0) await sleep(gap);
                }
            }
        });
        this.queue = job.catch(() => undefined);
        return job;
    }

    /** Waits until everything queued so far has been written. */
    flushed(): Promise<void> {
        return this.queue;
    }

    /** Ends the socket once the queue is written. */
    endAfterQueue(): Promise<void> {
        return this.queue.then(() => {
            if (!this.socket.destroyed) this.socket.end();
        });
    }

    /** Closes the socket at once, without any goodbye. */
    drop(): void {
        this.socket.destroy();
        this.markClosed("dropped by the simulator");
    }

    protected markClosed(reason: string): void {
        if (this.closed) return;
        this.closed = true;
        emit("disconnected", { conn: this.id, transport: this.kind, reason });
        this.handler.onClosed(this);
    }

    abstract sendJson(value: unknown, delivery?: Delivery): Promise<void>;
    /** Discord's goodbye: IPC CLOSE frame or WebSocket close frame; code null sends an empty one. */
    abstract closeWith(code: number | null, message: string | null, delivery?: Delivery): Promise<void>;
    abstract ping(payload: string): Promise<void>;
    abstract describe(): Record<string, unknown>;
}
