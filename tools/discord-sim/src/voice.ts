// The voice world the simulated client knows: the signed-in user, voice
// channels with their members, and which channel the user is in. It only
// holds state and builds Discord's JSON shapes; pushing events is the
// simulator's job.

export interface Member {
    id: string;
    username: string;
    global_name: string | null;
    nick: string;
    avatar: string | null;
    discriminator: string;
    bot: boolean;
    self_mute: boolean;
    self_deaf: boolean;
    /** Server mute and deafen. */
    mute: boolean;
    deaf: boolean;
    suppress: boolean;
    /** The volume the user set for this member, 0..200, 100 normal. */
    volume: number;
    /** Replaces the whole voice state object sent for this member (for malformed-data tests). */
    raw?: unknown;
}

export interface Channel {
    id: string;
    /** null leaves the "name" member out of the channel object. */
    name: string | null;
    guild_id: string | null;
    members: Map<string, Member>;
}

const MEMBER_KEYS = new Set([
    "id", "username", "global_name", "nick", "avatar", "discriminator", "bot",
    "self_mute", "self_deaf", "mute", "deaf", "suppress", "volume", "raw",
]);

function checkKeys(spec: Record<string, unknown>, extra: string[] = []): void {
    for (const key of Object.keys(spec)) {
        if (!MEMBER_KEYS.has(key) && !extra.includes(key)) throw new Error(`unknown member field "${key}"`);
    }
}

function str(spec: Record<string, unknown>, key: string, fallback: string): string {
    const v = spec[key];
    if (v === undefined) return fallback;
    if (typeof v !== "string") throw new Error(`member field "${key}" must be a string`);
    return v;
}

function strOrNull(spec: Record<string, unknown>, key: string, fallback: string | null): string | null {
    const v = spec[key];
    if (v === undefined) return fallback;
    if (v !== null && typeof v !== "string") throw new Error(`member field "${key}" must be a string or null`);
    return v;
}

function bool(spec: Record<string, unknown>, key: string, fallback: boolean): boolean {
    const v = spec[key];
    if (v === undefined) return fallback;
    if (typeof v !== "boolean") throw new Error(`member field "${key}" must be true or false`);
    return v;
}

export function memberFromSpec(value: unknown): Member {
    if (!value || typeof value !== "object" || Array.isArray(value)) throw new Error("a member must be an object");
    const spec = value as Record<string, unknown>;
    checkKeys(spec);
    if (typeof spec.id !== "string" || spec.id === "") throw new Error('a member needs a string "id"');
    const volume = spec.volume === undefined ? 100 : spec.volume;
    if (typeof volume !== "number") throw new Error('member field "volume" must be a number');
    return {
        id: spec.id,
        username: str(spec, "username", `user${spec.id.slice(-4)}`),
        global_name: strOrNull(spec, "global_name", null),
        nick: str(spec, "nick", ""),
        avatar: strOrNull(spec, "avatar", null),
        discriminator: str(spec, "discriminator", "0"),
        bot: bool(spec, "bot", false),
        self_mute: bool(spec, "self_mute", false),
        self_deaf: bool(spec, "self_deaf", false),
        mute: bool(spec, "mute", false),
        deaf: bool(spec, "deaf", false),
        suppress: bool(spec, "suppress", false),
        volume,
        ...(spec.raw !== undefined ? { raw: spec.raw } : {}),
    };
}

/** Applies a partial change (from the "update" control command) to a member. */
export function updateMember(member: Member, changes: Record<string, unknown>): Member {
    checkKeys(changes, ["user_id", "channel_id", "cmd", "id"]);
    const merged: Record<string, unknown> = { ...member };
    for (const [key, value] of Object.entries(changes)) {
        if (key === "user_id" || key === "channel_id" || key === "cmd" || key === "id") continue;
        merged[key] = value;
    }
    merged.id = member.id;
    return memberFromSpec(merged);
}

export function userObject(m: Pick<Member, "id" | "username" | "global_name" | "avatar" | "discriminator" | "bot">) {
    return {
        id: m.id,
        username: m.username,
        discriminator: m.discriminator,
        global_name: m.global_name,
        avatar: m.avatar,
        avatar_decoration_data: null,
        bot: m.bot,
        flags: 0,
        premium_type: 0,
    };
}

/** Discord's voice state object for one member, as in GET_SELECTED_VOICE_CHANNEL and the voice events. */
export function voiceStateObject(m: Member): unknown {
    if (m.raw !== undefined) return m.raw;
    return {
        nick: m.nick,
        mute: false,
        volume: m.volume,
        pan: { left: 1.0, right: 1.0 },
        voice_state: {
            mute: m.mute,
            deaf: m.deaf,
            self_mute: m.self_mute,
            self_deaf: m.self_deaf,
            suppress: m.suppress,
        },
        user: userObject(m),
    };
}

export class VoiceWorld {
    me: Member = memberFromSpec({ id: "100000000000000001", username: "simuser", global_name: "Sim User" });
    readonly channels = new Map<string, Channel>();
    /** The channel the user is in, or null. */
    selected: string | null = null;

    channel(id: string | undefined | null): Channel {
        const key = id ?? this.selected;
        if (!key) throw new Error("no channel given and the user is in none");
        const ch = this.channels.get(key);
        if (!ch) throw new Error(`no channel "${key}"`);
        return ch;
    }

    channelData(ch: Channel): unknown {
        return {
            id: ch.id,
            ...(ch.name !== null ? { name: ch.name } : {}),
            type: 2,
            guild_id: ch.guild_id,
            topic: "",
            bitrate: 64000,
            user_limit: 0,
            position: 0,
            voice_states: [...ch.members.values()].map(voiceStateObject),
        };
    }

    selectedData(): unknown {
        return this.selected ? this.channelData(this.channel(this.selected)) : null;
    }

    findMember(userId: string): Member | null {
        for (const ch of this.channels.values()) {
            const m = ch.members.get(userId);
            if (m) return m;
        }
        return null;
    }

    /** Moves the user to a channel (or out of voice); returns the channel left, if any. */
    moveMe(channelId: string | null): Channel | null {
        const previous = this.selected ? this.channels.get(this.selected) ?? null : null;
        if (channelId !== null && !this.channels.has(channelId)) throw new Error(`no channel "${channelId}"`);
        previous?.members.delete(this.me.id);
        this.selected = channelId;
        if (channelId !== null) this.channel(channelId).members.set(this.me.id, this.me);
        return previous;
    }
}
