// The simulator's adjustable behaviour. Every key can be given on the command
// line (--key=value, dashes for underscores) or changed later by the control
// command {"cmd":"set", key: value, ...}; changes apply from the next event
// they affect (a READY setting from the next connection, and so on).

export const READY_MODES = ["send", "silent", "error", "close"] as const;
export const AUTHORIZE_MODES = ["approve", "decline", "no_code", "ignore", "reject_scope", "reject_all_scopes"] as const;
export const AUTHENTICATE_MODES = ["accept", "reject", "ignore"] as const;
export const TOKEN_MODES = ["normal", "require_redirect", "reject_redirect", "reject"] as const;

export interface CodeMessage {
    code: number | null;
    message: string | null;
}

export interface Behaviour {
    /** What follows an accepted opening: READY, nothing, an ERROR event, or a close. */
    ready: (typeof READY_MODES)[number];
    ready_delay_ms: number;
    ready_error: CodeMessage;
    ready_close: CodeMessage;
    /** Messages sent before READY (or instead of it, when ready is "silent"). */
    before_ready: unknown[];
    /** IPC PING frames from the client are answered with PONG. */
    answer_pings: boolean;
    /** The WebSocket Origin accepted; any other is closed with 4001. */
    origin: string;
    /** Commands other than AUTHORIZE and AUTHENTICATE need a successful AUTHENTICATE first. */
    require_auth: boolean;
    /** Extra delay before every built-in reply. */
    reply_delay_ms: number;
    authorize: (typeof AUTHORIZE_MODES)[number];
    authorize_delay_ms: number;
    authenticate: (typeof AUTHENTICATE_MODES)[number];
    /** AUTHENTICATE accepts any non-empty token, not only the ones issued here. */
    accept_any_token: boolean;
    /** Highest volume SET_USER_VOICE_SETTINGS puts into effect; higher requests are clamped. */
    volume_max: number;
    token_mode: (typeof TOKEN_MODES)[number];
    token_expires_in: number;
    /** The client secret the Discord route expects; null accepts any non-empty secret. */
    client_secret: string | null;
    /** The redirect URI the code grant accepts when one is sent. */
    redirect_uri: string;
    /** Switching the user's own channel also sends VOICE_STATE_DELETE for the user in the old channel. */
    announce_self_delete: boolean;
    /** Every message sent to a client is reported as a "sent" event. */
    report_sent: boolean;
}

export function defaultBehaviour(): Behaviour {
    return {
        ready: "send",
        ready_delay_ms: 0,
        ready_error: { code: 4000, message: "Invalid Client ID" },
        ready_close: { code: 4000, message: "Invalid Client ID" },
        before_ready: [],
        answer_pings: true,
        origin: "https://localhost",
        require_auth: true,
        reply_delay_ms: 0,
        authorize: "approve",
        authorize_delay_ms: 0,
        authenticate: "accept",
        accept_any_token: false,
        volume_max: 200,
        token_mode: "normal",
        token_expires_in: 604800,
        client_secret: null,
        redirect_uri: "http://localhost",
        announce_self_delete: false,
        report_sent: false,
    };
}

const ENUMS: Record<string, readonly string[]> = {
    ready: READY_MODES,
    authorize: AUTHORIZE_MODES,
    authenticate: AUTHENTICATE_MODES,
    token_mode: TOKEN_MODES,
};

function isCodeMessage(value: unknown): value is CodeMessage {
    if (!value || typeof value !== "object" || Array.isArray(value)) return false;
    const v = value as Record<string, unknown>;
    return (
        (v.code === null || v.code === undefined || typeof v.code === "number") &&
        (v.message === null || v.message === undefined || typeof v.message === "string")
    );
}

/** Checks and stores one setting; throws with a readable text when the key or value is wrong. */
export function applySetting(behaviour: Behaviour, key: string, value: unknown): void {
    if (!(key in behaviour)) throw new Error(`unknown setting "${key}"`);
    const current = (behaviour as unknown as Record<string, unknown>)[key];
    const allowed = ENUMS[key];
    if (allowed) {
        if (typeof value !== "string" || !allowed.includes(value)) {
            throw new Error(`setting "${key}" must be one of ${allowed.join(", ")}`);
        }
    } else if (key === "ready_error" || key === "ready_close") {
        if (!isCodeMessage(value)) throw new Error(`setting "${key}" must be an object with "code" and "message"`);
        value = { code: (value as CodeMessage).code ?? null, message: (value as CodeMessage).message ?? null };
    } else if (key === "before_ready") {
        if (!Array.isArray(value)) throw new Error(`setting "${key}" must be an array of messages`);
    } else if (key === "client_secret") {
        if (value !== null && typeof value !== "string") throw new Error(`setting "${key}" must be a string or null`);
    } else if (typeof value !== typeof current) {
        throw new Error(`setting "${key}" must be a ${typeof current}`);
    }
    (behaviour as unknown as Record<string, unknown>)[key] = value;
}

/** Turns a command-line value into the JSON value of the setting it names. */
export function parseSettingText(behaviour: Behaviour, key: string, text: string): unknown {
    const current = (behaviour as unknown as Record<string, unknown>)[key];
    if (typeof current === "number") return Number(text);
    if (typeof current === "boolean") return text === "" || text === "true" || text === "1";
    if (typeof current === "string" || (key === "client_secret" && !text.startsWith("{"))) return text;
    return JSON.parse(text);
}
