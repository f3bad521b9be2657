// The control commands as the controller sends them: one JSON object per
// line, named by "cmd". The fields are what each command reads; the
// commands still check every field they use, since a line is outside input.

/** Which connection a command acts on: its id, "all", or (left out) the newest. */
export type ConnPick = number | "all" | null;

/** How bytes are cut and paced on their way out. */
export interface DeliveryFields {
    chunks?: number[];
    chunk_min?: number;
    chunk_max?: number;
    gap_ms?: number | [number, number];
}

/** A payload: JSON, a string sent as is, hex or base64 bytes, or a padded message of a given size. */
export interface PayloadFields {
    payload?: unknown;
    payload_hex?: string;
    payload_base64?: string;
    payload_size?: number;
}

export interface IpcFrameSpec extends PayloadFields {
    op?: number | string;
    length?: number;
}

export interface WsFrameSpec extends PayloadFields {
    opcode?: number;
    length?: number;
    fin?: boolean;
}

interface Conn {
    conn?: ConnPick;
}

type Tokens = { access_token?: string };

/** Every command with its fields. */
export interface ControlFields {
    status: {};
    /** Behaviour settings by name, applied all or nothing. */
    set: Record<string, unknown>;
    send: Conn & DeliveryFields & { payload?: unknown };
    frame: Conn & DeliveryFields & IpcFrameSpec;
    frames: Conn & DeliveryFields & { frames?: IpcFrameSpec[] };
    ws_frame: Conn & DeliveryFields & WsFrameSpec;
    ws_frames: Conn & DeliveryFields & { frames?: WsFrameSpec[] };
    raw: Conn & DeliveryFields & { hex?: string; base64?: string; text?: string };
    stream: Conn & DeliveryFields & { count?: number; evt?: string; pad?: number; message?: string; nonce?: string };
    close: Conn & DeliveryFields & PayloadFields & { code?: number | null; message?: string | null };
    drop: Conn;
    ping: Conn & { payload?: unknown };
    ready: Conn & DeliveryFields;
    rule: {
        action?: string;
        match?: string;
        evt?: string;
        conn?: number;
        code?: number | null;
        message?: string | null;
        data?: unknown;
        delay_ms?: number;
        times?: number;
        first?: unknown;
    };
    clear_rules: {};
    error_event: Conn & { code?: number; message?: string; revoke?: boolean };
    /** The own user's fields (as a member spec), "user_id" for its id. */
    set_user: Record<string, unknown> & { user_id?: string };
    channel: { channel_id?: string; name?: string | null; guild_id?: string; members?: unknown[]; select?: boolean };
    remove_channel: { id?: string };
    select_channel: { channel_id?: string | null; announce_delete?: boolean };
    join: { channel_id?: string; member?: unknown };
    leave: { channel_id?: string; user_id?: string };
    /** The member's changed fields beside its id and channel. */
    update: Record<string, unknown> & { channel_id?: string; user_id?: string };
    speak: { user_id?: string; channel_id?: string; speaking?: boolean };
    storm: { channel_id?: string; user_ids?: string[]; rate?: number; count?: number; duration_ms?: number };
    stop_storm: { storm?: number };
    event: { evt?: string; channel_id?: string; data?: unknown; force?: boolean };
    issue_code: { client_id?: string; scopes?: string[] };
    issue_token: Tokens & { client_id?: string; scopes?: string[]; expires_in?: number; refresh_token?: string };
    revoke_tokens: Tokens;
    expire_tokens: Tokens;
    http_fail: { status?: number; body?: unknown; content_type?: string; path?: string; times?: number; location?: string };
    clear_http_fail: {};
    quit: {};
}

export type ControlName = keyof ControlFields;

/** One command: its name in "cmd", its fields, and the controller's "id" for the reply. */
export type ControlMessage<K extends ControlName = ControlName> = {
    [N in K]: { cmd: N; id?: unknown } & ControlFields[N];
}[K];
