// The control channel: one JSON command per line from the controller (a test
// or a script), answered by one "reply" line carrying the command's "id".
import { applySetting } from "./behaviour";
import { encodeFrame, opFromName } from "./ipc_codec";
import { IpcLink } from "./ipc_server";
import { Delivery, Link } from "./link";
import { emit } from "./output";
import { CHANNEL_EVENTS, Rule, RULE_ACTIONS, Simulator } from "./simulator";
import { Channel, Member, memberFromSpec, updateMember, voiceStateObject } from "./voice";
import { encodeWsFrame, WsLink } from "./ws_server";

type Obj = Record<string, unknown>;
export type Result = Record<string, unknown>;

export interface HttpFailure {
    status: number;
    body: string;
    content_type: string;
    path?: string;
    times?: number;
}

/** What the control commands need beyond the simulator itself. */
export interface ControlContext {
    sim: Simulator;
    httpFailures: HttpFailure[];
    describe(): Result;
    shutdown(): void;
}

function delivery(cmd: Obj): Delivery | undefined {
    const d: Delivery = {};
    if (Array.isArray(cmd.chunks)) d.chunks = cmd.chunks.map(Number);
    if (typeof cmd.chunk_min === "number") d.chunk_min = cmd.chunk_min;
    if (typeof cmd.chunk_max === "number") d.chunk_max = cmd.chunk_max;
    if (typeof cmd.gap_ms === "number") d.gap_ms = cmd.gap_ms;
    if (Array.isArray(cmd.gap_ms) && cmd.gap_ms.length === 2) d.gap_ms = [Number(cmd.gap_ms[0]), Number(cmd.gap_ms[1])];
    return Object.keys(d).length > 0 ? d : undefined;
}

/** A JSON message of exactly `size` bytes: a DISPATCH event padded with "x". */
export function paddedMessage(size: number): Buffer {
    const empty = JSON.stringify({ cmd: "DISPATCH", data: { pad: "" }, evt: "BIG", nonce: null });
    const bytes = Buffer.byteLength(empty);
    if (!Number.isInteger(size) || size < bytes) throw new Error(`"payload_size" must be an integer of at least ${bytes}`);
    return Buffer.from(JSON.stringify({ cmd: "DISPATCH", data: { pad: "x".repeat(size - bytes) }, evt: "BIG", nonce: null }), "utf8");
}

/** A payload given as JSON (object/array/number), a string sent as is, hex/base64 bytes, or a padded message of a given size. */
function payloadBytes(spec: Obj, key = "payload"): Buffer {
    if (typeof spec[`${key}_size`] === "number") return paddedMessage(spec[`${key}_size`] as number);
    if (typeof spec[`${key}_hex`] === "string") return Buffer.from(spec[`${key}_hex`] as string, "hex");
    if (typeof spec[`${key}_base64`] === "string") return Buffer.from(spec[`${key}_base64`] as string, "base64");
    const value = spec[key];
    if (value === undefined || value === null) return Buffer.alloc(0);
    if (typeof value === "string") return Buffer.from(value, "utf8");
    return Buffer.from(JSON.stringify(value), "utf8");
}

function ipcFrameBytes(spec: Obj): Buffer {
    const length = spec.length === undefined ? undefined : Number(spec.length);
    return encodeFrame(opFromName(spec.op ?? 1), payloadBytes(spec), length);
}

function wsFrameBytes(spec: Obj): Buffer {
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

function str(cmd: Obj, key: string): string {
    const v = cmd[key];
    if (typeof v !== "string" || v === "") throw new Error(`"${key}" must be a non-empty string`);
    return v;
}

function optStr(cmd: Obj, key: string): string | undefined {
    const v = cmd[key];
    if (v === undefined || v === null) return undefined;
    if (typeof v !== "string") throw new Error(`"${key}" must be a string`);
    return v;
}

interface Storm {
    id: number;
    timer: NodeJS.Timeout;
    sent: number;
}

export class Control {
    private readonly storms = new Map<number, Storm>();
    private nextStorm = 1;

    constructor(private readonly ctx: ControlContext) {}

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

    private async run(name: string, cmd: Obj): Promise<Result> {
        const sim = this.sim;
        switch (name) {
            case "status":
                return this.ctx.describe();
            case "set": {
                // All or nothing: check every setting on a copy first.
                const changed = structuredClone(sim.behaviour);
                for (const [key, value] of Object.entries(cmd)) {
                    if (key === "cmd" || key === "id") continue;
                    applySetting(changed, key, value);
                }
                Object.assign(sim.behaviour, changed);
                return { behaviour: sim.behaviour };
            }
            case "send": {
                if (cmd.payload === undefined) throw new Error('"payload" is missing');
                const links = sim.pickLinks(cmd.conn);
                await Promise.all(links.map((l) => sim.send(l, cmd.payload, delivery(cmd))));
                return { conns: links.map((l) => l.id) };
            }
            case "frame":
            case "frames": {
                const links = ipcOnly(sim.pickLinks(cmd.conn));
                const specs = name === "frame" ? [cmd] : (cmd.frames as Obj[]);
                if (!Array.isArray(specs)) throw new Error('"frames" must be an array');
                const bytes = Buffer.concat(specs.map(ipcFrameBytes));
                await Promise.all(links.map((l) => l.writeBytes(bytes, delivery(cmd))));
                return { conns: links.map((l) => l.id), bytes: bytes.length };
            }
            case "ws_frame":
            case "ws_frames": {
                const links = wsOnly(sim.pickLinks(cmd.conn));
                const specs = name === "ws_frame" ? [cmd] : (cmd.frames as Obj[]);
                if (!Array.isArray(specs)) throw new Error('"frames" must be an array');
                const bytes = Buffer.concat(specs.map(wsFrameBytes));
                await Promise.all(links.map((l) => l.writeBytes(bytes, delivery(cmd))));
                return { conns: links.map((l) => l.id), bytes: bytes.length };
            }
            case "raw": {
                const links = sim.pickLinks(cmd.conn);
                const bytes = typeof cmd.hex === "string" ? Buffer.from(cmd.hex, "hex")
                    : typeof cmd.base64 === "string" ? Buffer.from(cmd.base64, "base64")
                    : Buffer.from(str(cmd, "text"), "utf8");
                await Promise.all(links.map((l) => l.writeBytes(bytes, delivery(cmd))));
                return { conns: links.map((l) => l.id), bytes: bytes.length };
            }
            case "stream":
                return this.stream(cmd);
            case "close": {
                const links = sim.pickLinks(cmd.conn);
                const code = cmd.code === undefined ? 4000 : (cmd.code as number | null);
                const message = cmd.message === undefined ? null : (cmd.message as string | null);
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
            case "drop": {
                const links = sim.pickLinks(cmd.conn);
                for (const l of links) l.drop();
                return { conns: links.map((l) => l.id) };
            }
            case "ping": {
                const links = sim.pickLinks(cmd.conn);
                const payload = typeof cmd.payload === "string" ? cmd.payload : JSON.stringify(cmd.payload ?? { nonce: "ping" });
                await Promise.all(links.map((l) => l.ping(payload)));
                return { conns: links.map((l) => l.id), payload };
            }
            case "ready": {
                const links = sim.pickLinks(cmd.conn);
                await Promise.all(links.map((l) => sim.send(l, sim.readyMessage(), delivery(cmd))));
                return { conns: links.map((l) => l.id) };
            }
            case "rule":
                return this.addRule(cmd);
            case "clear_rules": {
                const n = sim.rules.length;
                sim.rules = [];
                return { removed: n };
            }
            case "error_event": {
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
            case "set_user":
                return this.setUser(cmd);
            case "channel":
                return this.channel(cmd);
            case "remove_channel": {
                const id = str(cmd, "id");
                if (sim.world.selected === id) sim.world.moveMe(null);
                return { removed: sim.world.channels.delete(id) };
            }
            case "select_channel":
                return this.selectChannel(cmd);
            case "join":
                return this.join(cmd);
            case "leave":
                return this.leave(cmd);
            case "update":
                return this.update(cmd);
            case "speak": {
                const userId = str(cmd, "user_id");
                const channelId = optStr(cmd, "channel_id") ?? sim.world.selected;
                if (!channelId) throw new Error("no channel given and the user is in none");
                const evt = cmd.speaking === false ? "SPEAKING_STOP" : "SPEAKING_START";
                return { delivered: sim.pushEvent(evt, { user_id: userId, channel_id: channelId }, channelId) };
            }
            case "storm":
                return this.storm(cmd);
            case "stop_storm": {
                const ids = cmd.storm === undefined ? [...this.storms.keys()] : [Number(cmd.storm)];
                for (const id of ids) this.endStorm(id);
                return { stopped: ids };
            }
            case "event": {
                const evt = str(cmd, "evt");
                const channelId = optStr(cmd, "channel_id") ?? (CHANNEL_EVENTS.includes(evt) ? sim.world.selected : null);
                return { delivered: sim.pushEvent(evt, cmd.data ?? null, channelId, cmd.force === true) };
            }
            case "issue_code": {
                const scopes = Array.isArray(cmd.scopes) ? (cmd.scopes as string[]) : ["rpc", "rpc.voice.read", "identify"];
                return { code: sim.tokens.issueCode(optStr(cmd, "client_id") ?? "", scopes) };
            }
            case "issue_token": {
                const scopes = Array.isArray(cmd.scopes) ? (cmd.scopes as string[]) : ["rpc", "rpc.voice.read", "identify"];
                const expiresIn = typeof cmd.expires_in === "number" ? cmd.expires_in : sim.behaviour.token_expires_in;
                const answer = sim.tokens.issueTokens(optStr(cmd, "client_id") ?? "", scopes, expiresIn, {
                    access_token: optStr(cmd, "access_token"),
                    refresh_token: optStr(cmd, "refresh_token"),
                });
                return { ...answer };
            }
            case "revoke_tokens":
                return { revoked: sim.tokens.revoke(optStr(cmd, "access_token")) };
            case "expire_tokens":
                return { expired: sim.tokens.expire(optStr(cmd, "access_token")) };
            case "http_fail": {
                const status = Number(cmd.status ?? 500);
                const failure: HttpFailure = {
                    status,
                    body: typeof cmd.body === "string" ? cmd.body : JSON.stringify(cmd.body ?? { error: "server_error" }),
                    content_type: optStr(cmd, "content_type") ?? (typeof cmd.body === "string" ? "text/html" : "application/json"),
                    ...(optStr(cmd, "path") ? { path: optStr(cmd, "path") } : {}),
                    ...(typeof cmd.times === "number" ? { times: cmd.times } : { times: 1 }),
                };
                this.ctx.httpFailures.push(failure);
                return { queued: this.ctx.httpFailures.length };
            }
            case "clear_http_fail": {
                const n = this.ctx.httpFailures.length;
                this.ctx.httpFailures.length = 0;
                return { removed: n };
            }
            case "quit":
                setImmediate(() => this.ctx.shutdown());
                return {};
            default:
                throw new Error(`unknown control command "${name}"`);
        }
    }

    private addRule(cmd: Obj): Result {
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
        };
        this.sim.rules.push(rule);
        return { rules: this.sim.rules.length };
    }

    /** Many FRAME messages written back to back as one byte stream, cut as the delivery says. */
    private async stream(cmd: Obj): Promise<Result> {
        const count = Number(cmd.count ?? 1000);
        const evt = optStr(cmd, "evt") ?? "SPEAKING_START";
        const pad = "x".repeat(Number(cmd.pad ?? 0));
        const links = this.sim.pickLinks(cmd.conn);
        for (const link of links) {
            const messages: Buffer[] = [];
            for (let seq = 0; seq < count; seq++) {
                const message = { cmd: "DISPATCH", data: { user_id: String(seq), channel_id: "stream", seq, pad }, evt, nonce: null };
                const text = Buffer.from(JSON.stringify(message), "utf8");
                messages.push(link instanceof IpcLink ? encodeFrame(1, text) : encodeWsFrame(1, text));
            }
            await link.writeBytes(Buffer.concat(messages), delivery(cmd));
        }
        return { conns: links.map((l) => l.id), count };
    }

    private setUser(cmd: Obj): Result {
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

    private channel(cmd: Obj): Result {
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

    private selectChannel(cmd: Obj): Result {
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

    private join(cmd: Obj): Result {
        const ch = this.sim.world.channel(optStr(cmd, "channel_id"));
        const m = memberFromSpec(cmd.member);
        const existed = ch.members.has(m.id);
        ch.members.set(m.id, m);
        const evt = existed ? "VOICE_STATE_UPDATE" : "VOICE_STATE_CREATE";
        return { delivered: this.sim.pushEvent(evt, voiceStateObject(m), ch.id) };
    }

    private leave(cmd: Obj): Result {
        const ch = this.sim.world.channel(optStr(cmd, "channel_id"));
        const userId = str(cmd, "user_id");
        const m = ch.members.get(userId);
        if (!m) throw new Error(`"${userId}" is not in channel ${ch.id}`);
        ch.members.delete(userId);
        if (userId === this.sim.world.me.id && this.sim.world.selected === ch.id) this.sim.world.selected = null;
        return { delivered: this.sim.pushEvent("VOICE_STATE_DELETE", voiceStateObject(m), ch.id) };
    }

    private update(cmd: Obj): Result {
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
    private storm(cmd: Obj): Result {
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
