// The data the host sends to the pages and the names of its commands and events.

export type OverlayStatus =
  | 'idle'
  | 'connecting'
  | 'waiting-discord'
  | 'authorizing'
  | 'connected'
  | 'error';

export interface OverlayChannel {
  id: string;
  name: string;
}

export interface OverlayUser {
  id: string;
  username: string;
  display_name: string;
  avatar: string | null;
  discriminator: string;
  speaking: boolean;
  self_muted: boolean;
  self_deafened: boolean;
  server_muted: boolean;
  server_deafened: boolean;
  bot?: boolean;
  volume?: number | null;
}

export interface OverlayState {
  // Kept as a plain string: an unknown status from a newer host still renders.
  status: OverlayStatus | string;
  message: string | null;
  channel: OverlayChannel | null;
  users: OverlayUser[];
  me_id: string | null;
}

export type Alignment = 'left' | 'right';

export interface SettingsView {
  client_id: string;
  client_secret: string | null;
  click_through: boolean;
  pinned: boolean;
  alignment: Alignment;
  join_history_enabled: boolean;
  launch_at_startup: boolean;
  only_show_while_discord_running: boolean;
  opacity: number;
  keep_names_visible: boolean;
  has_credentials: boolean;
  has_builtin_credentials: boolean;
  has_token: boolean;
  redirect_uri: string;
  rpc_origin: string;
  // What the host's system calls the start-at-login option ("Launch at login").
  launch_at_startup_label: string;
}

// How the overlay lays out its rows (view-options.json); the defaults are the
// usual vertical list of everyone.
export type RowSize = 75 | 100 | 125 | 150;
export const ROW_SIZES: readonly RowSize[] = [75, 100, 125, 150];

export interface ViewOptions {
  only_speaking: boolean;
  horizontal: boolean;
  size: RowSize;
  hide_me: boolean;
  // The host hides the overlay while the user is in no voice channel.
  only_in_voice: boolean;
  // The pages take their reduced-motion look whatever the desktop says.
  reduce_motion: boolean;
  // The desktop asks for reduced motion (its animations are off). The host
  // reads it from the system; it is not stored and no page can set it.
  desktop_reduce_motion: boolean;
}

// What set_view_options takes: any of the options a page may change.
export type ViewOptionChanges = Partial<Omit<ViewOptions, 'desktop_reduce_motion'>>;

export const DEFAULT_VIEW_OPTIONS: ViewOptions = {
  only_speaking: false,
  horizontal: false,
  size: 100,
  hide_me: false,
  only_in_voice: false,
  reduce_motion: false,
  desktop_reduce_motion: false,
};

export type JoinKind = 'join' | 'leave' | 'channel';

export interface JoinHistoryEntry {
  id: string;
  kind: JoinKind | string;
  user_id: string | null;
  display_name: string;
  timestamp: number;
  channel_name: string | null;
}

export const DEFAULT_OVERLAY_STATE: OverlayState = {
  status: 'idle',
  message: null,
  channel: null,
  users: [],
  me_id: null,
};

// How the host checks an argument of a command (its ArgType).
export type ArgType = 'Boolean' | 'Text' | 'Number' | 'UnsignedByte' | 'Object';

declare const valueType: unique symbol;
declare const resultType: unique symbol;

// One named argument: the host's check, and its type on this side (that
// one for the compiler only).
export interface Arg<T> {
  readonly type: ArgType;
  readonly [valueType]?: T;
}

const flag: Arg<boolean> = { type: 'Boolean' };
const number: Arg<number> = { type: 'Number' };
const byte: Arg<number> = { type: 'UnsignedByte' };
const text = <T extends string = string>(): Arg<T> => ({ type: 'Text' });
const object = <T extends object>(): Arg<T> => ({ type: 'Object' });

type ArgTable = Readonly<Record<string, Arg<unknown>>>;

export interface Command<A extends ArgTable, R> {
  readonly args: A;
  readonly [resultType]?: R;
}

// A command answering with R and taking the named `args` (none when left out).
const answers =
  <R>() =>
  <A extends ArgTable = Record<never, never>>(args: A = {} as A): Command<A, R> => ({ args });

// Every command the host takes, with its named arguments and its result: the
// same list as the host's command table (a test holds the two together).
export const COMMANDS = {
  get_settings: answers<SettingsView>()(),
  get_overlay_state: answers<OverlayState>()(),
  config_dir: answers<string>()(),
  // The address to register in the portal; the pages read it from the settings.
  redirect_uri: answers<string>()(),
  save_credentials: answers<SettingsView>()({ clientId: text(), clientSecret: text() }),
  connect_discord: answers<null>()(),
  disconnect_discord: answers<null>()(),
  reauthorize_discord: answers<null>()(),
  set_pinned: answers<SettingsView>()({ value: flag }),
  set_click_through: answers<SettingsView>()({ value: flag }),
  set_alignment: answers<SettingsView>()({ value: text<Alignment>() }),
  set_launch_at_startup: answers<SettingsView>()({ value: flag }),
  set_opacity: answers<SettingsView>()({ value: byte }),
  set_keep_names_visible: answers<SettingsView>()({ value: flag }),
  set_only_show_while_discord_running: answers<SettingsView>()({ value: flag }),
  set_join_history_enabled: answers<SettingsView>()({ value: flag }),
  get_join_history: answers<JoinHistoryEntry[]>()(),
  clear_join_history: answers<JoinHistoryEntry[]>()(),
  open_settings: answers<null>()(),
  open_discord_profile: answers<null>()({ userId: text() }),
  set_user_volume: answers<number>()({ userId: text(), volume: number }),
  get_view_options: answers<ViewOptions>()(),
  set_view_options: answers<ViewOptions>()({ value: object<ViewOptionChanges>() }),
  // Window operations, acting on the window whose page makes the call.
  window_start_dragging: answers<null>()(),
  open_url: answers<null>()({ url: text() }),
};

export type CommandName = keyof typeof COMMANDS;

type ArgValues<A> = keyof A extends never ? void : { [K in keyof A]: A[K] extends Arg<infer T> ? T : never };

// What a call of each command passes (void: nothing) and gets back.
export type Commands = {
  [C in CommandName]: (typeof COMMANDS)[C] extends Command<infer A, infer R> ? { args: ArgValues<A>; result: R } : never;
};

export interface Events {
  'overlay-state': OverlayState;
  'settings-changed': SettingsView;
  'pin-changed': boolean;
  'click-through-toast': boolean;
  'join-history-updated': JoinHistoryEntry[];
  'view-options-changed': ViewOptions;
}

export type EventName = keyof Events;
