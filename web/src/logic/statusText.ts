import type { OverlayState } from '../bridge/types';

const OVERLAY_TEXTS: Partial<Record<string, string>> = {
  idle: 'Keep the Discord desktop app running, then click Connect to Discord.',
  connecting: 'Connecting to Discord…',
  'waiting-discord': "Can't reach Discord. Open the official Discord desktop app and try again.",
  authorizing: 'Waiting for you to approve in Discord…',
  connected: "Join a voice channel to see who's talking.",
  error: 'Something went wrong. Check Settings and try again.',
};

// The text of the overlay's empty panel: the host's message wins.
export function overlayStatusText(state: Pick<OverlayState, 'status' | 'message'>): string {
  if (state.message) return state.message;
  return OVERLAY_TEXTS[state.status] ?? 'Parlo';
}

const SETTINGS_TEXTS: Record<string, string> = {
  idle: 'Not connected',
  connecting: 'Connecting…',
  'waiting-discord': 'Waiting for Discord',
  authorizing: 'Waiting for you to approve in Discord',
  connected: 'Connected to Discord',
  error: 'Connection error',
};

// The status line of the settings page.
export function settingsStatusText(status: string, message: string | null): string {
  if (message) return message;
  return Object.prototype.hasOwnProperty.call(SETTINGS_TEXTS, status) ? SETTINGS_TEXTS[status] : status;
}

export function connectButtonState(status: string, busy: boolean): { label: string; disabled: boolean } {
  const starting = status === 'connecting' || status === 'authorizing';
  return {
    label: status === 'connected' ? 'Connected to Discord' : busy || starting ? 'Connecting…' : 'Connect to Discord',
    disabled: busy || starting || status === 'connected',
  };
}

export function submitButtonState(
  busy: boolean,
  builtIn: boolean,
  clientIdText: string,
): { label: string; disabled: boolean } {
  return {
    label: busy ? 'Working…' : builtIn ? 'Save override and connect' : 'Save and connect',
    disabled: busy || (!builtIn && clientIdText.trim() === ''),
  };
}

// The overlay's empty panel offers at most one button.
export function emptyPanelButton(
  hasCredentials: boolean | undefined,
  status: string,
): 'connect' | 'open-settings' | null {
  if (!hasCredentials) return 'open-settings';
  return status === 'idle' || status === 'error' || status === 'waiting-discord' ? 'connect' : null;
}
