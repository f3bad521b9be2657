// The control channel: one JSON command per line from the controller (a test
// or a script), answered by one "reply" line carrying the command's "id".
import { applySetting } from "./behaviour";
import { encodeFrame, opFromName } from "./ipc_codec";
import { IpcLink } from "./ipc_server";
import { Delivery, Link } from "./link";
import { emit } from "./output";
import { CHANNEL_EVENTS, FULL_SCOPES, Rule, RULE_ACTIONS, Simulator } from "./simulator";
import { Channel, Member, memberFromSpec, updateMember, voiceStateObject } from "./voice";
import { encodeWsFrame, WsLink } from "./ws_server";
import { ControlFields, ControlMessage, ControlName, DeliveryFields, IpcFrameSpec, PayloadFields, WsFrameSpec } from "./control_messages";

type Obj = Record<string, unknown>;
export type Result = Record<string, unknown>;

export interface HttpFailure {
    status: number;
    body: string;
    content_type: string;
    path?: string;
    times?: number;
    /** A Location header: with a 3xx status, a redirect. */
    location?: string;
}

/** What the control commands need beyond the simulator itself. */
export interface ControlContext {
    sim: Simulator;
    httpFailures: HttpFailure[];
    describe(): Result;
    shutdown(): void;
}

function delivery(cmd: DeliveryFields): Delivery | undefined {
    const d: Delivery = {};
    if (Array.isArray(cmd.chunks)) d.chunks = cmd.chunks.map(Number);
    if (typeof cmd.chunk_min === "number") d.chunk_min = cmd.chunk_min;
    if (typeof cmd.chunk_max === "number") d.chunk_max = cmd.chunk_max;
    if (typeof cmd.gap_ms === "number") d.gap_ms = cmd.gap_ms;
    if (Array.isArray(cmd.gap_ms) && cmd.gap_ms.length === 2) d.gap_ms = [Number(cmd.gap_ms[0]), Number(cmd.gap_ms[1])];
    return Object.keys(d).length > 0 ? d : undefined;
}

/** The rule field `first`: control commands, each an object with a "cmd". */
function controlList(value: unknown): Obj[] {
    if (!Array.isArray(value) || !value.every((c) => c && typeof c === "object" && typeof (c as Obj).cmd === "string")) {
        throw new Error('"first" must be a list of control commands, each with a "cmd"');
    }
    return value as Obj[];
}

/** A JSON message of exactly `size` bytes: a DISPATCH event padded with "x". */
export function paddedMessage(size: number): Buffer {
    const empty = JSON.stringify({ cmd: "DISPATCH", data: { pad: "" }, evt: "BIG", nonce: null });
    const bytes = Buffer.byteLength(empty);
    if (!Number.isInteger(size) || size < bytes) throw new Error(`"payload_size" must be an integer of at least ${bytes}`);
    return Buffer.from(JSON.stringify({ cmd: "DISPATCH", data: { pad: "x".repeat(size - bytes) }, evt: "BIG", nonce: null }), "utf8");
}

/** A payload given as JSON (object/array/number), a string sent as is, hex/base64 bytes, or a padded message of a given size. */
function payloadBytes(spec: PayloadFields): Buffer {
    if (typeof spec.payload_size === "number") return paddedMessage(spec.payload_size);
    if (typeof spec.payload_hex === "string") return Buffer.from(spec.payload_hex, "hex");
    if (typeof spec.payload_base64 === "string") return Buffer.from(spec.payload_base64, "base64");
    const value = spec.payload;
    if (value === undefined || value === null) return Buffer.alloc(0);
    if (typeof value === "string") return Buffer.from(value, "utf8");
    return Buffer.from(JSON.stringify(value), "utf8");
}

function ipcFrameBytes(spec: IpcFrameSpec): Buffer {
    const length = spec.length === undefined ? undefined : Number(spec.length);
    return encodeFrame(opFromName(spec.op ?? 1), payloadBytes(spec), length);
}

function wsFrameBytes(spec: WsFrameSpec): Buffer {
    const opcode = spec.opcode === undefined ? 1 : Number(spec.opcode);
    const length = spec.length === undefined ? undefined : Number(spec.length);
    return encodeWsFrame(opcode, payloadBytes(spec), spec.fin !== false, length);
}

function ipcOnly(links: Link[]): IpcLink[] {
    for (const l of links) if (!(l instanceof IpcLink)) throw new Error(`connection ${l.id} is not an IPC connection`);
    return links as IpcLink[];
}

function wsOnly(links: Link[]): WsLink[] {
    for (const l of links) if (!(l instanceof WsLink)) throw new Error(`connection ${l.id} is not a WebSocket connection`);
    return links as WsLink[];
}

function str<T extends object>(cmd: T, key: keyof T & string): string {
    const v: unknown = cmd[key];
    if (typeof v !== "string" || v === "") throw new Error(`"${key}" must be a non-empty string`);
    return v;
}

function optStr<T extends object>(cmd: T, key: keyof T & string): string | undefined {
    const v: unknown = cmd[key];
    if (v === undefined || v === null) return undefined;
    if (typeof v !== "string") throw new Error(`"${key}" must be a string`);
    return v;
}

const scopesOf = (cmd: { scopes?: string[] }) => (Array.isArray(cmd.scopes) ? cmd.scopes : FULL_SCOPES);

interface Storm {
    id: number;
    timer: NodeJS.Timeout;
    sent: number;
}

export class Control {
    private readonly storms = new Map<number, Storm>();
    private nextStorm = 1;

    constructor(private readonly ctx: ControlContext) {
        ctx.sim.runControl = (cmd) => this.execute(cmd);
    }

    private get sim(): Simulator {
        return this.ctx.sim;
    }

    /** Runs one control line and writes its reply. */
    async handleLine(line: string): Promise<void> {
        const text = line.trim();
        if (text === "") return;
        let cmd: Obj;
        try {
            const parsed = JSON.parse(text);
            if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) throw new Error("a control command must be a JSON object");
            cmd = parsed as Obj;
        } catch (err) {
            emit("reply", { id: null, ok: false, error: `bad control line: ${(err as Error).message}` });
            return;
        }
        const id = cmd.id ?? null;
        const name = typeof cmd.cmd === "string" ? cmd.cmd : "";
        try {
            const result = await this.run(name, cmd);
            emit("reply", { id, cmd: name, ok: true, ...result });
        } catch (err) {
            emit("reply", { id, cmd: name, ok: false, error: (err as Error).message });
        }
    }

    /** Runs a command without writing a reply line (for the demo's own script). */
    execute(cmd: Obj): Promise<Result> {
        return this.run(typeof cmd.cmd === "string" ? cmd.cmd : "", cmd);
    }

    /** One small handler per command; `run` looks the name up here. */
    private readonly handlers: { [K in ControlName]: (cmd: ControlMessage<K>) => Result | Promise<Result> } = {
        status: () => this.ctx.describe(),
        set: (cmd) => this.set(cmd),
        send: async (cmd) => {
            if (cmd.payload === undefined) throw new Error('"payload" is missing');
            const links = this.sim.pickLinks(cmd.conn);
            await Promise.all(links.map((l) => this.sim.send(l, cmd.payload, delivery(cmd))));
            return { conns: links.map((l) => l.id) };
        },
        frame: (cmd) => this.writeFrames(ipcOnly(this.sim.pickLinks(cmd.conn)), [cmd], ipcFrameBytes, cmd),
        frames: (cmd) => this.writeFrames(ipcOnly(this.sim.pickLinks(cmd.conn)), cmd.frames, ipcFrameBytes, cmd),
        ws_frame: (cmd) => this.writeFrames(wsOnly(this.sim.pickLinks(cmd.conn)), [cmd], wsFrameBytes, cmd),
        ws_frames: (cmd) => this.writeFrames(wsOnly(this.sim.pickLinks(cmd.conn)), cmd.frames, wsFrameBytes, cmd),
        raw: async (cmd) => {
            const links = this.sim.pickLinks(cmd.conn);
            const bytes = typeof cmd.hex === "string" ? Buffer.from(cmd.hex, "hex")
                : typeof cmd.base64 === "string" ? Buffer.from(cmd.base64, "base64")
                : Buffer.from(str(cmd, "text"), "utf8");
            await Promise.all(links.map((l) => l.writeBytes(bytes, delivery(cmd))));
            return { conns: links.map((l) => l.id), bytes: bytes.length };
        },
        stream: (cmd) => this.stream(cmd),
        close: (cmd) => this.close(cmd),
        drop: (cmd) => {
            const links = this.sim.pickLinks(cmd.conn);
            for (const l of links) l.drop();
            return { conns: links.map((l) => l.id) };
        },
        ping: async (cmd) => {
            const links = this.sim.pickLinks(cmd.conn);
            const payload = typeof cmd.payload === "string" ? cmd.payload : JSON.stringify(cmd.payload ?? { nonce: "ping" });
            await Promise.all(links.map((l) => l.ping(payload)));
            return { conns: links.map((l) => l.id), payload };
        },
        ready: async (cmd) => {
            const links = this.sim.pickLinks(cmd.conn);
            await Promise.all(links.map((l) => this.sim.send(l, this.sim.readyMessage(), delivery(cmd))));
            return { conns: links.map((l) => l.id) };
        },
        rule: (cmd) => this.addRule(cmd),
        clear_rules: () => {
            const n = this.sim.rules.length;
            this.sim.rules = [];
            return { removed: n };
        },
        error_event: (cmd) => this.errorEvent(cmd),
        set_user: (cmd) => this.setUser(cmd),
        channel: (cmd) => this.channel(cmd),
        remove_channel: (cmd) => {
            const id = str(cmd, "id");
            if (this.sim.world.selected === id) this.sim.world.moveMe(null);
            return { removed: this.sim.world.channels.delete(id) };
        },
        select_channel: (cmd) => this.selectChannel(cmd),
        join: (cmd) => this.join(cmd),
        leave: (cmd) => this.leave(cmd),
        update: (cmd) => this.update(cmd),
        speak: (cmd) => {
            const userId = str(cmd, "user_id");
            const channelId = optStr(cmd, "channel_id") ?? this.sim.world.selected;
            if (!channelId) throw new Error("no channel given and the user is in none");
            const evt = cmd.speaking === false ? "SPEAKING_STOP" : "SPEAKING_START";
            return { delivered: this.sim.pushEvent(evt, { user_id: userId, channel_id: channelId }, channelId) };
        },
        storm: (cmd) => this.storm(cmd),
        stop_storm: (cmd) => {
            const ids = cmd.storm === undefined ? [...this.storms.keys()] : [Number(cmd.storm)];
            for (const id of ids) this.endStorm(id);
            return { stopped: ids };
        },
        event: (cmd) => {
            const evt = str(cmd, "evt");
            const channelId = optStr(cmd, "channel_id") ?? (CHANNEL_EVENTS.includes(evt) ? this.sim.world.selected : null);
            return { delivered: this.sim.pushEvent(evt, cmd.data ?? null, channelId, cmd.force === true) };
        },
        issue_code: (cmd) => ({ code: this.sim.tokens.issueCode(optStr(cmd, "client_id") ?? "", scopesOf(cmd)) }),
        issue_token: (cmd) => {
            const expiresIn = typeof cmd.expires_in === "number" ? cmd.expires_in : this.sim.behaviour.token_expires_in;
            const answer = this.sim.tokens.issueTokens(optStr(cmd, "client_id") ?? "", scopesOf(cmd), expiresIn, {
                access_token: optStr(cmd, "access_token"),
                refresh_token: optStr(cmd, "refresh_token"),
            });
            return { ...answer };
        },
        revoke_tokens: (cmd) => ({ revoked: this.sim.tokens.revoke(optStr(cmd, "access_token")) }),
        expire_tokens: (cmd) => ({ expired: this.sim.tokens.expire(optStr(cmd, "access_token")) }),
        http_fail: (cmd) => {
            const failure: HttpFailure = {
                status: Number(cmd.status ?? 500),
                body: typeof cmd.body === "string" ? cmd.body : JSON.stringify(cmd.body ?? { error: "server_error" }),
                content_type: optStr(cmd, "content_type") ?? (typeof cmd.body === "string" ? "text/html" : "application/json"),
                ...(optStr(cmd, "path") ? { path: optStr(cmd, "path") } : {}),
                ...(typeof cmd.times === "number" ? { times: cmd.times } : { times: 1 }),
                ...(optStr(cmd, "location") ? { location: optStr(cmd, "location") } : {}),
            };
            this.ctx.httpFailures.push(failure);
            return { queued: this.ctx.httpFailures.length };
        },
        clear_http_fail: () => {
            const n = this.ctx.httpFailures.length;
            this.ctx.httpFailures.length = 0;
            return { removed: n };
        },
        quit: () => {
            setImmediate(() => this.ctx.shutdown());
            return {};
        },
    };

    private async run(name: string, cmd: Obj): Promise<Result> {
        if (!Object.hasOwn(this.handlers, name)) throw new Error(`unknown control command "${name}"`);
        // The one place where a parsed line becomes its command's message;
        // each handler checks the fields it reads.
        const handler = this.handlers[name as ControlName] as (cmd: ControlMessage) => Result | Promise<Result>;
        return handler(cmd as ControlMessage);
    }

    /** All or nothing: every setting is checked on a copy first. */
    private set(cmd: ControlMessage<"set">): Result {
        const changed = structuredClone(this.sim.behaviour);
        for (const [key, value] of Object.entries(cmd)) {
            if (key === "cmd" || key === "id") continue;
            applySetting(changed, key, value);
        }
        Object.assign(this.sim.behaviour, changed);
        return { behaviour: this.sim.behaviour };
    }

    private async writeFrames<L extends Link, S>(links: L[], specs: S[] | undefined, encode: (spec: S) => Buffer, how: DeliveryFields): Promise<Result> {
        if (!Array.isArray(specs)) throw new Error('"frames" must be an array');
        const bytes = Buffer.concat(specs.map(encode));
        await Promise.all(links.map((l) => l.writeBytes(bytes, delivery(how))));
        return { conns: links.map((l) => l.id), bytes: bytes.length };
    }

    private async close(cmd: ControlMessage<"close">): Promise<Result> {
        const links = this.sim.pickLinks(cmd.conn);
        const code = cmd.code === undefined ? 4000 : cmd.code;
        const message = cmd.message === undefined ? null : cmd.message;
        if (typeof cmd.payload === "string" || typeof cmd.payload_hex === "string") {
            // A CLOSE frame with a hand-made payload (IPC only).
            for (const l of ipcOnly(links)) {
                await l.writeBytes(encodeFrame(2, payloadBytes(cmd)));
                await l.endAfterQueue();
            }
        } else {
            await Promise.all(links.map((l) => l.closeWith(code, message, delivery(cmd))));
        }
        return { conns: links.map((l) => l.id) };
    }

    private async errorEvent(cmd: ControlMessage<"error_event">): Promise<Result> {
        const sim = this.sim;
        const links = sim.pickLinks(cmd.conn ?? "all");
        const code = cmd.code === undefined ? 4009 : Number(cmd.code);
        const message = typeof cmd.message === "string" ? cmd.message : "Invalid token";
        let revoked = 0;
        if (cmd.revoke !== false && code === 4009) {
            for (const l of links) {
                if (l.session.accessToken) revoked += sim.tokens.revoke(l.session.accessToken);
                l.session.authenticated = false;
            }
        }
        sim.errorEvent(links, code, message);
        await Promise.all(links.map((l) => l.flushed()));
        return { conns: links.map((l) => l.id), revoked };
    }

    private addRule(cmd: ControlMessage<"rule">): Result {
        const action = str(cmd, "action");
        if (!RULE_ACTIONS.includes(action)) throw new Error(`"action" must be one of ${RULE_ACTIONS.join(", ")}`);
        const rule: Rule = {
            match: str(cmd, "match"),
            action: action as Rule["action"],
            ...(cmd.evt !== undefined ? { evt: str(cmd, "evt") } : {}),
            ...(cmd.conn !== undefined ? { conn: Number(cmd.conn) } : {}),
            ...(cmd.code !== undefined ? { code: cmd.code as number | null } : {}),
            ...(cmd.message !== undefined ? { message: cmd.message as string | null } : {}),
            ...(cmd.data !== undefined ? { data: cmd.data } : {}),
            ...(cmd.delay_ms !== undefined ? { delay_ms: Number(cmd.delay_ms) } : {}),
            ...(cmd.times !== undefined ? { times: Number(cmd.times) } : {}),
            ...(cmd.first !== undefined ? { first: controlList(cmd.first) } : {}),
        };
        this.sim.rules.push(rule);
        return { rules: this.sim.rules.length };
    }

    /** Many FRAME messages written back to back as one byte stream, cut as the delivery says. */
    private async stream(cmd: ControlMessage<"stream">): Promise<Result> {
        const count = Number(cmd.count ?? 1000);
        const evt = optStr(cmd, "evt") ?? "SPEAKING_START";
        const pad = "x".repeat(Number(cmd.pad ?? 0));
        const errorText = optStr(cmd, "message");
        const nonce = optStr(cmd, "nonce");
        const links = this.sim.pickLinks(cmd.conn);
        for (const link of links) {
            const messages: Buffer[] = [];
            for (let seq = 0; seq < count; seq++) {
                const data = { user_id: String(seq), channel_id: "stream", seq, pad, ...(errorText !== undefined ? { message: errorText } : {}) };
                const message = { cmd: "DISPATCH", data, evt, nonce: nonce !== undefined ? `${nonce}-${seq}` : null };
                const text = Buffer.from(JSON.stringify(message), "utf8");
                messages.push(link instanceof IpcLink ? encodeFrame(1, text) : encodeWsFrame(1, text));
            }
            await link.writeBytes(Buffer.concat(messages), delivery(cmd));
        }
        return { conns: links.map((l) => l.id), count };
    }

    private setUser(cmd: ControlMessage<"set_user">): Result {
        const world = this.sim.world;
        const spec: Obj = { ...world.me };
        for (const [key, value] of Object.entries(cmd)) if (key !== "cmd" && key !== "id") spec[key] = value;
        if (cmd.user_id !== undefined) spec.id = cmd.user_id;
        delete spec.user_id;
        const me = memberFromSpec(spec);
        if (world.selected) {
            const ch = world.channel(world.selected);
            ch.members.delete(world.me.id);
            ch.members.set(me.id, me);
        }
        world.me = me;
        return { user: me as never };
    }

    private channel(cmd: ControlMessage<"channel">): Result {
        const world = this.sim.world;
        const id = str(cmd, "channel_id");
        const members = new Map<string, Member>();
        for (const spec of (Array.isArray(cmd.members) ? cmd.members : []) as unknown[]) {
            const m = memberFromSpec(spec);
            members.set(m.id, m);
        }
        const name = cmd.name === undefined ? "General" : (cmd.name as string | null);
        if (name !== null && typeof name !== "string") throw new Error('"name" must be a string or null');
        const channel: Channel = { id, name, guild_id: optStr(cmd, "guild_id") ?? "400000000000000004", members };
        if (world.selected === id) channel.members.set(world.me.id, world.me);
        world.channels.set(id, channel);
        if (cmd.select === true) return { channel_id: id, ...this.selectChannel({ channel_id: id }) };
        return { channel_id: id, members: members.size };
    }

    private selectChannel(cmd: ControlFields["select_channel"]): Result {
        const sim = this.sim;
        const world = sim.world;
        const target = cmd.channel_id === null || cmd.channel_id === undefined ? null : str(cmd, "channel_id");
        const previous = world.moveMe(target);
        if (previous && previous.id !== target && (cmd.announce_delete ?? sim.behaviour.announce_self_delete) === true) {
            sim.pushEvent("VOICE_STATE_DELETE", voiceStateObject(world.me), previous.id);
        }
        const guildId = target ? world.channel(target).guild_id : null;
        const delivered = sim.pushEvent("VOICE_CHANNEL_SELECT", { channel_id: target, guild_id: guildId }, null);
        if (target && previous?.id !== target) sim.pushEvent("VOICE_STATE_CREATE", voiceStateObject(world.me), target);
        return { selected: target, delivered };
    }

    private join(cmd: ControlMessage<"join">): Result {
        const ch = this.sim.world.channel(optStr(cmd, "channel_id"));
        const m = memberFromSpec(cmd.member);
        const existed = ch.members.has(m.id);
        ch.members.set(m.id, m);
        const evt = existed ? "VOICE_STATE_UPDATE" : "VOICE_STATE_CREATE";
        return { delivered: this.sim.pushEvent(evt, voiceStateObject(m), ch.id) };
    }

    private leave(cmd: ControlMessage<"leave">): Result {
        const ch = this.sim.world.channel(optStr(cmd, "channel_id"));
        const userId = str(cmd, "user_id");
        const m = ch.members.get(userId);
        if (!m) throw new Error(`"${userId}" is not in channel ${ch.id}`);
        ch.members.delete(userId);
        if (userId === this.sim.world.me.id && this.sim.world.selected === ch.id) this.sim.world.selected = null;
        return { delivered: this.sim.pushEvent("VOICE_STATE_DELETE", voiceStateObject(m), ch.id) };
    }

    private update(cmd: ControlMessage<"update">): Result {
        const ch = this.sim.world.channel(optStr(cmd, "channel_id"));
        const userId = str(cmd, "user_id");
        const m = ch.members.get(userId);
        if (!m) throw new Error(`"${userId}" is not in channel ${ch.id}`);
        const changed = updateMember(m, cmd);
        ch.members.set(userId, changed);
        if (userId === this.sim.world.me.id) this.sim.world.me = changed;
        return { delivered: this.sim.pushEvent("VOICE_STATE_UPDATE", voiceStateObject(changed), ch.id) };
    }

    /** Speaking changes at a steady rate: each tick flips the next member between start and stop. */
    private storm(cmd: ControlMessage<"storm">): Result {
        const sim = this.sim;
        const channelId = optStr(cmd, "channel_id") ?? sim.world.selected;
        if (!channelId) throw new Error("no channel given and the user is in none");
        const users = Array.isArray(cmd.user_ids)
            ? (cmd.user_ids as string[])
            : [...sim.world.channel(channelId).members.keys()].filter((id) => id !== sim.world.me.id);
        if (users.length === 0) throw new Error("the storm has no members to make speak");
        const rate = Number(cmd.rate ?? 50);
        if (!(rate > 0)) throw new Error('"rate" must be a positive number of events per second');
        const count = typeof cmd.count === "number" ? cmd.count : Infinity;
        const until = typeof cmd.duration_ms === "number" ? Date.now() + cmd.duration_ms : Infinity;
        const speaking = new Set<string>();
        const id = this.nextStorm++;
        const started = Date.now();
        const storm: Storm = { id, sent: 0, timer: undefined as unknown as NodeJS.Timeout };
        let next = 0;
        const tick = () => {
            // Catch up on ticks a busy event loop delayed, so the average rate holds.
            const due = Math.floor(((Date.now() - started) * rate) / 1000) + 1;
            while (storm.sent < due && storm.sent < count && Date.now() < until) {
                const user = users[next++ % users.length];
                const start = !speaking.has(user);
                if (start) speaking.add(user);
                else speaking.delete(user);
                sim.pushEvent(start ? "SPEAKING_START" : "SPEAKING_STOP", { user_id: user, channel_id: channelId }, channelId);
                storm.sent++;
            }
            if (storm.sent >= count || Date.now() >= until) this.endStorm(id);
        };
        storm.timer = setInterval(tick, Math.max(1, Math.floor(1000 / rate)));
        this.storms.set(id, storm);
        setImmediate(tick);
        return { storm: id, users, rate };
    }

    private endStorm(id: number): void {
        const storm = this.storms.get(id);
        if (!storm) return;
        clearInterval(storm.timer);
        this.storms.delete(id);
        emit("storm_done", { storm: id, sent: storm.sent });
    }

    stopAll(): void {
        for (const id of [...this.storms.keys()]) this.endStorm(id);
    }
}
