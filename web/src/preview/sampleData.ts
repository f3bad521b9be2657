import type { JoinHistoryEntry, OverlayState, OverlayUser, SettingsView } from '../bridge/types';

// Sample data for the browser preview and the page tests.

export function sampleSettings(): SettingsView {
  return {
    client_id: '',
    client_secret: '',
    click_through: false,
    pinned: false,
    alignment: 'left',
    join_history_enabled: true,
    launch_at_startup: true,
    only_show_while_discord_running: true,
    opacity: 100,
    keep_names_visible: false,
    has_credentials: true,
    has_builtin_credentials: true,
    has_token: true,
    redirect_uri: 'http://localhost',
    rpc_origin: 'https://localhost',
    launch_at_startup_label: 'Launch at Windows startup',
  };
}

export function sampleUser(id: string, name: string, extra: Partial<OverlayUser> = {}): OverlayUser {
  return {
    id,
    username: name.toLowerCase(),
    display_name: name,
    avatar: null,
    discriminator: '0',
    speaking: false,
    self_muted: false,
    self_deafened: false,
    server_muted: false,
    server_deafened: false,
    bot: false,
    volume: 100,
    ...extra,
  };
}

export const SAMPLE_ME = '80351110224678912';

export function sampleMembers(): OverlayUser[] {
  return [
    sampleUser('155149108183695360', 'Ana', { speaking: true }),
    sampleUser('159985870458322944', 'Ben', { self_muted: true }),
    sampleUser('172002275412279296', 'Cid', { server_muted: true, self_deafened: true, volume: 60 }),
    sampleUser('204255221017214977', 'Dana Whitfield-Okonkwo the Third', { speaking: true, volume: 140 }),
    sampleUser(SAMPLE_ME, 'You'),
  ];
}

export function sampleOverlay(): OverlayState {
  return {
    status: 'connected',
    message: null,
    channel: { id: '1088888888888888888', name: 'Late Night Raid' },
    users: sampleMembers(),
    me_id: SAMPLE_ME,
  };
}

export function sampleHistory(now = Date.now()): JoinHistoryEntry[] {
  const minute = 60_000;
  const entry = (
    id: string,
    kind: string,
    name: string,
    ago: number,
    userId: string | null = null,
  ): JoinHistoryEntry => ({
    id,
    kind,
    user_id: userId,
    display_name: name,
    timestamp: now - ago * minute,
    channel_name: 'Late Night Raid',
  });
  return [
    entry('3f1c1b1e-0000-4000-8000-000000000001', 'channel', 'Joined Late Night Raid', 42),
    entry('3f1c1b1e-0000-4000-8000-000000000002', 'join', 'Ana', 41, '155149108183695360'),
    entry('3f1c1b1e-0000-4000-8000-000000000003', 'join', 'Ben', 30, '159985870458322944'),
    entry('3f1c1b1e-0000-4000-8000-000000000004', 'leave', 'Eve', 12, '300000000000000001'),
    entry('3f1c1b1e-0000-4000-8000-000000000005', 'join', 'Dana Whitfield-Okonkwo the Third', 3, '204255221017214977'),
  ];
}
