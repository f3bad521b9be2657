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
}

export const DEFAULT_VIEW_OPTIONS: ViewOptions = {
  only_speaking: false,
  horizontal: false,
  size: 100,
  hide_me: false,
  only_in_voice: false,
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

type NoArgs = void;

// Every command the pages call, with its named arguments and its result.
export interface Commands {
  get_settings: { args: NoArgs; result: SettingsView };
  get_overlay_state: { args: NoArgs; result: OverlayState };
  config_dir: { args: NoArgs; result: string };
  save_credentials: { args: { clientId: string; clientSecret: string }; result: SettingsView };
  connect_discord: { args: NoArgs; result: null };
  disconnect_discord: { args: NoArgs; result: null };
  reauthorize_discord: { args: NoArgs; result: null };
  set_pinned: { args: { value: boolean }; result: SettingsView };
  set_click_through: { args: { value: boolean }; result: SettingsView };
  set_alignment: { args: { value: Alignment }; result: SettingsView };
  set_launch_at_startup: { args: { value: boolean }; result: SettingsView };
  set_opacity: { args: { value: number }; result: SettingsView };
  set_keep_names_visible: { args: { value: boolean }; result: SettingsView };
  set_only_show_while_discord_running: { args: { value: boolean }; result: SettingsView };
  set_join_history_enabled: { args: { value: boolean }; result: SettingsView };
  get_join_history: { args: NoArgs; result: JoinHistoryEntry[] };
  clear_join_history: { args: NoArgs; result: JoinHistoryEntry[] };
  open_settings: { args: NoArgs; result: null };
  open_discord_profile: { args: { userId: string }; result: null };
  set_user_volume: { args: { userId: string; volume: number }; result: number };
  get_view_options: { args: NoArgs; result: ViewOptions };
  set_view_options: { args: { value: Partial<ViewOptions> }; result: ViewOptions };
  // Window operations, acting on the window whose page makes the call.
  window_start_dragging: { args: NoArgs; result: null };
  open_url: { args: { url: string }; result: null };
}

export type CommandName = keyof Commands;

export interface Events {
  'overlay-state': OverlayState;
  'settings-changed': SettingsView;
  'pin-changed': boolean;
  'click-through-toast': boolean;
  'join-history-updated': JoinHistoryEntry[];
  'view-options-changed': ViewOptions;
}

export type EventName = keyof Events;
