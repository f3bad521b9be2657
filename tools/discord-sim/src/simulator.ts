// The simulated Discord client: answers the RPC commands of every connected
// client from the voice world and the token store, following the adjustable
// behaviour and the scripted reply rules.
import { Behaviour, defaultBehaviour } from "./behaviour";
import { Delivery, Link, LinkHandler } from "./link";
import { emit } from "./output";
import { TokenStore } from "./tokens";
import { userObject, VoiceWorld } from "./voice";

/** A scripted answer to matching commands, taking precedence over the built-in handling. */
export interface Rule {
    match: string;
    evt?: string;
    conn?: number;
    action: "error" | "ignore" | "reply" | "delay" | "close" | "drop";
    code?: number | null;
    message?: string | null;
    data?: unknown;
    delay_ms?: number;
    /** How many commands the rule answers; unlimited when absent. */
    times?: number;
    /** Control commands run before the action (a channel switch, a join, any event), so what they push reaches the client while it waits for this answer. */
    first?: Obj[];
}

export const RULE_ACTIONS = ["error", "ignore", "reply", "delay", "close", "drop"];

/** Events that belong to one voice channel and are subscribed with its "channel_id". */
export const CHANNEL_EVENTS = ["VOICE_STATE_CREATE", "VOICE_STATE_UPDATE", "VOICE_STATE_DELETE", "SPEAKING_START", "SPEAKING_STOP"];

const OPEN_COMMANDS = new Set(["AUTHORIZE", "AUTHENTICATE"]);

/** What a token grants when nobody chose: everything the client asks for when signing in. */
export const FULL_SCOPES = ["rpc", "rpc.voice.read", "rpc.voice.write", "identify"];

/** The scope a command needs beyond being authenticated, when it needs one. */
const COMMAND_SCOPES: Record<string, string> = { SET_USER_VOICE_SETTINGS: "rpc.voice.write" };

type Obj = Record<string, unknown>;

function asObject(value: unknown): Obj | null {
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Obj) : null;
}

export class Simulator implements LinkHandler {
    readonly behaviour: Behaviour = defaultBehaviour();
    readonly world = new VoiceWorld();
    readonly tokens = new TokenStore();
    readonly links: Link[] = [];
    rules: Rule[] = [];
    /** Runs one control command (the control channel sets it), for the rules' `first`. */
    runControl: (cmd: Obj) => Promise<unknown> = async () => undefined;

    // ---- connections -------------------------------------------------

    addLink(link: Link): void {
        this.links.push(link);
    }

    openLinks(): Link[] {
        return this.links.filter((l) => !l.closed);
    }

    /** The link a control command means: its "conn", else the newest open one that finished its opening (else the newest open one). */
    pickLinks(conn: unknown): Link[] {
        if (conn === "all") return this.openLinks();
        if (conn === undefined || conn === null) {
            const open = this.openLinks();
            if (open.length === 0) throw new Error("no client is connected");
            const opened = open.filter((l) => l.opened);
            return [(opened.length > 0 ? opened : open).at(-1)!];
        }
        const link = this.links.find((l) => l.id === conn);
        if (!link) throw new Error(`no connection ${JSON.stringify(conn)}`);
        if (link.closed) throw new Error(`connection ${link.id} is closed`);
        return [link];
    }

    onOpen(link: Link): void {
        const b = this.behaviour;
        const before = [...b.before_ready];
        const mode = b.ready;
        const go = async () => {
            for (const message of before) await this.send(link, message);
            if (link.closed) return;
            switch (mode) {
                case "send":
                    await this.send(link, this.readyMessage());
                    emit("ready_sent", { conn: link.id });
                    return;
                case "error":
                    await this.send(link, {
                        cmd: "DISPATCH",
                        data: { code: b.ready_error.code ?? 0, message: b.ready_error.message ?? "" },
                        evt: "ERROR",
                        nonce: null,
                    });
                    return;
                case "close":
                    await link.closeWith(b.ready_close.code, b.ready_close.message);
                    return;
                case "silent":
                    return;
            }
        };
        if (b.ready_delay_ms > 0) setTimeout(() => void go(), b.ready_delay_ms);
        else void go();
    }

    onClosed(_link: Link): void {}

    readyMessage(): unknown {
        return {
            cmd: "DISPATCH",
            data: {
                v: 1,
                config: { cdn_host: "cdn.discordapp.com", api_endpoint: "//discord.com/api", environment: "production" },
                user: userObject(this.world.me),
            },
            evt: "READY",
            nonce: null,
        };
    }

    send(link: Link, message: unknown, delivery?: Delivery): Promise<void> {
        if (this.behaviour.report_sent) emit("sent", { conn: link.id, payload: message as never });
        return link.sendJson(message, delivery);
    }

    // ---- commands from the client ---------------------------------------

    onMessage(link: Link, message: unknown): void {
        const msg = asObject(message);
        if (!msg) return;
        const cmd = typeof msg.cmd === "string" ? msg.cmd : "";
        const evt = typeof msg.evt === "string" ? msg.evt : undefined;
        const nonce = typeof msg.nonce === "string" ? msg.nonce : null;
        const args = asObject(msg.args) ?? {};
        const rule = this.takeRule(link, cmd, evt);
        if (rule) {
            this.applyRule(link, rule, cmd, evt, nonce, args);
            return;
        }
        this.handleCommand(link, cmd, evt, nonce, args, this.behaviour.reply_delay_ms);
    }

    private takeRule(link: Link, cmd: string, evt: string | undefined): Rule | null {
        const index = this.rules.findIndex(
            (r) =>
                (r.match === "*" || r.match === cmd) &&
                (r.evt === undefined || r.evt === evt) &&
                (r.conn === undefined || r.conn === link.id),
        );
        if (index < 0) return null;
        const rule = this.rules[index];
        if (rule.times !== undefined) {
            rule.times -= 1;
            if (rule.times <= 0) this.rules.splice(index, 1);
        }
        return rule;
    }

    private applyRule(link: Link, rule: Rule, cmd: string, evt: string | undefined, nonce: string | null, args: Obj): void {
        const delay = rule.delay_ms ?? 0;
        emit("rule_applied", { conn: link.id, cmd, action: rule.action, nonce });
        const act = () => {
            if (link.closed) return;
            switch (rule.action) {
                case "error":
                    void this.replyError(link, cmd, nonce, rule.code ?? 1000, rule.message ?? "Unknown Error", 0);
                    return;
                case "reply":
                    void this.reply(link, cmd, nonce, rule.data === undefined ? null : rule.data, 0);
                    return;
                case "delay":
                    this.handleCommand(link, cmd, evt, nonce, args, 0);
                    return;
                case "close":
                    void link.closeWith(rule.code === undefined ? 4000 : rule.code, rule.message ?? null);
                    return;
                case "drop":
                    link.drop();
                    return;
                case "ignore":
                    return;
            }
        };
        const go = async () => {
            for (const cmd of rule.first ?? []) {
                try {
                    await this.runControl(cmd);
                } catch (err) {
                    emit("rule_error", { conn: link.id, cmd, error: (err as Error).message });
                }
            }
            act();
        };
        if (delay > 0) setTimeout(() => void go(), delay);
        else void go();
    }

    private later(delayMs: number, fn: () => Promise<void>): Promise<void> {
        if (delayMs <= 0) return fn();
        return new Promise((resolve) => setTimeout(() => void fn().then(resolve, resolve), delayMs));
    }

    reply(link: Link, cmd: string, nonce: string | null, data: unknown, delayMs: number): Promise<void> {
        return this.later(delayMs, async () => {
            if (link.closed) return;
            await this.send(link, { cmd, data, evt: null, nonce });
        });
    }

    replyError(link: Link, cmd: string, nonce: string | null, code: number, message: string, delayMs: number): Promise<void> {
        return this.later(delayMs, async () => {
            if (link.closed) return;
            await this.send(link, { cmd, data: { code, message }, evt: "ERROR", nonce });
        });
    }

    private handleCommand(link: Link, cmd: string, evt: string | undefined, nonce: string | null, args: Obj, delay: number): void {
        const b = this.behaviour;
        if (nonce === null) {
            void this.replyError(link, cmd, null, 4000, "Payload requires a nonce", delay);
            return;
        }
        const scope = COMMAND_SCOPES[cmd];
        const refused = !OPEN_COMMANDS.has(cmd) && (!link.session.authenticated || (scope !== undefined && !link.session.scopes.includes(scope)));
        if (b.require_auth && refused) {
            void this.replyError(link, cmd, nonce, 4006, "Not authenticated or invalid scope", delay);
            return;
        }
        switch (cmd) {
            case "AUTHORIZE":
                this.authorize(link, nonce, args, delay);
                return;
            case "AUTHENTICATE":
                this.authenticate(link, nonce, args, delay);
                return;
            case "SUBSCRIBE":
            case "UNSUBSCRIBE":
                this.subscribe(link, cmd, evt, nonce, args, delay);
                return;
            case "GET_SELECTED_VOICE_CHANNEL":
                void this.reply(link, cmd, nonce, this.world.selectedData(), delay);
                return;
            case "SET_USER_VOICE_SETTINGS":
                this.setUserVoiceSettings(link, nonce, args, delay);
                return;
            default:
                void this.replyError(link, cmd, nonce, 4002, `Invalid command: ${cmd}`, delay);
        }
    }

    private authorize(link: Link, nonce: string, args: Obj, delay: number): void {
        const b = this.behaviour;
        const scopes = Array.isArray(args.scopes) ? args.scopes.filter((s): s is string => typeof s === "string") : [];
        const clientId = typeof args.client_id === "string" ? args.client_id : "";
        const wait = delay + b.authorize_delay_ms;
        emit("authorize", { conn: link.id, client_id: clientId, scopes, mode: b.authorize });
        const approve = () => {
            const code = this.tokens.issueCode(clientId, scopes);
            emit("code_issued", { conn: link.id, code, client_id: clientId, scopes });
            void this.reply(link, "AUTHORIZE", nonce, { code }, wait);
        };
        const scopeError = () =>
            void this.replyError(
                link,
                "AUTHORIZE",
                nonce,
                5000,
                "OAuth2 Error: invalid_scope: The requested scope is invalid, unknown, or malformed. (rpc.voice.read)",
                wait,
            );
        if (clientId === "") {
            void this.replyError(link, "AUTHORIZE", nonce, 4007, "Invalid client id", delay);
            return;
        }
        switch (b.authorize) {
            case "approve":
                approve();
                return;
            case "decline":
                void this.replyError(link, "AUTHORIZE", nonce, 5000, "OAuth2 Error: access_denied: The resource owner or authorization server denied the request", wait);
                return;
            case "no_code":
                void this.reply(link, "AUTHORIZE", nonce, {}, wait);
                return;
            case "ignore":
                return;
            case "reject_scope":
                if (scopes.includes("rpc.voice.read")) scopeError();
                else approve();
                return;
            case "reject_all_scopes":
                scopeError();
                return;
        }
    }

    private authenticate(link: Link, nonce: string, args: Obj, delay: number): void {
        const b = this.behaviour;
        const accessToken = typeof args.access_token === "string" ? args.access_token : "";
        const info = accessToken ? this.tokens.checkAccess(accessToken) : null;
        const accepted = b.authenticate === "accept" && (info !== null || (b.accept_any_token && accessToken !== ""));
        emit("authenticate", { conn: link.id, access_token: accessToken, accepted, mode: b.authenticate });
        if (b.authenticate === "ignore") return;
        if (!accepted) {
            void this.replyError(link, "AUTHENTICATE", nonce, 4009, "Invalid token", delay);
            return;
        }
        const scopes = info?.scopes ?? FULL_SCOPES;
        link.session.authenticated = true;
        link.session.accessToken = accessToken;
        link.session.scopes = scopes;
        const expires = new Date(info?.expires_at_ms ?? Date.now() + b.token_expires_in * 1000).toISOString();
        void this.reply(
            link,
            "AUTHENTICATE",
            nonce,
            {
                application: {
                    id: link.clientId,
                    name: "Parlo",
                    icon: null,
                    description: "",
                    rpc_origins: [b.origin],
                },
                expires,
                scopes,
                user: userObject(this.world.me),
            },
            delay,
        );
    }

    private subscribe(link: Link, cmd: string, evt: string | undefined, nonce: string, args: Obj, delay: number): void {
        if (!evt) {
            void this.replyError(link, cmd, nonce, 4004, "Invalid event: undefined", delay);
            return;
        }
        let key = evt;
        if (CHANNEL_EVENTS.includes(evt)) {
            if (typeof args.channel_id !== "string" || args.channel_id === "") {
                void this.replyError(link, cmd, nonce, 4005, `Invalid channel id: ${JSON.stringify(args.channel_id ?? null)}`, delay);
                return;
            }
            key = `${evt}:${args.channel_id}`;
        }
        if (cmd === "SUBSCRIBE") link.session.subscriptions.add(key);
        else link.session.subscriptions.delete(key);
        emit("subscriptions", { conn: link.id, subscriptions: [...link.session.subscriptions].sort() });
        void this.reply(link, cmd, nonce, { evt }, delay);
    }

    private setUserVoiceSettings(link: Link, nonce: string, args: Obj, delay: number): void {
        const userId = typeof args.user_id === "string" ? args.user_id : "";
        const member = userId ? this.world.findMember(userId) : null;
        if (!member) {
            void this.replyError(link, "SET_USER_VOICE_SETTINGS", nonce, 4010, `Invalid user id: ${userId}`, delay);
            return;
        }
        if (typeof args.volume === "number" && Number.isFinite(args.volume)) {
            member.volume = Math.max(0, Math.min(this.behaviour.volume_max, args.volume));
        }
        emit("volume", { conn: link.id, user_id: userId, requested: (args.volume ?? null) as never, volume: member.volume });
        void this.reply(
            link,
            "SET_USER_VOICE_SETTINGS",
            nonce,
            { user_id: userId, pan: { left: 1.0, right: 1.0 }, volume: member.volume, mute: false },
            delay,
        );
    }

    // ---- pushed events ---------------------------------------------------

    /** Sends a DISPATCH event to every authenticated link subscribed to it; returns their ids. */
    pushEvent(evt: string, data: unknown, channelId: string | null, force = false): number[] {
        const key = CHANNEL_EVENTS.includes(evt) ? `${evt}:${channelId}` : evt;
        const targets = this.openLinks().filter((l) => l.opened && (force || l.session.subscriptions.has(key)));
        const message = { cmd: "DISPATCH", data, evt, nonce: null };
        for (const link of targets) void this.send(link, message);
        emit("pushed", { evt, channel_id: channelId, conns: targets.map((l) => l.id) });
        return targets.map((l) => l.id);
    }

    /** Sends an unsolicited ERROR event, e.g. 4009 when Discord drops the session's token. */
    errorEvent(links: Link[], code: number, message: string): void {
        for (const link of links) void this.send(link, { cmd: "DISPATCH", data: { code, message }, evt: "ERROR", nonce: null });
    }
}
