import { useState } from 'react';
import { invoke } from '../bridge/bridge';
import type { SettingsView } from '../bridge/types';
import { on } from '../logic/loadThenSubscribe';
import { useBridge } from './bridgeContext';
import { useLoadThenSubscribe } from './useLoadThenSubscribe';

export interface ConnectionStatus {
  status: string;
  message: string | null;
}

// Who else hears of what comes in.
export interface SettingsFollowers {
  loaded: (view: SettingsView) => void;
  changed: (view: SettingsView) => void;
  failed: (error: unknown) => void;
}

// What the settings page shows from the host, loaded and then followed: the
// settings, the connection's status, and the configuration folder (null
// when the host cannot name it).
export function useSettingsData(followers: SettingsFollowers) {
  const bridge = useBridge();
  const [settings, setSettings] = useState<SettingsView | null>(null);
  const [status, setStatus] = useState<ConnectionStatus>({ status: 'idle', message: null });
  const [folder, setFolder] = useState<string | null>(null);

  useLoadThenSubscribe({
    load: () =>
      Promise.all([
        invoke(bridge, 'get_settings'),
        invoke(bridge, 'get_overlay_state'),
        invoke(bridge, 'config_dir').catch(() => null),
      ]),
    apply: ([view, state, path]) => {
      setSettings(view);
      followers.loaded(view);
      setStatus({ status: state.status, message: state.message });
      setFolder(path);
    },
    failed: (e) => followers.failed(e),
    events: [
      on('settings-changed', (view) => {
        setSettings(view);
        followers.changed(view);
      }),
      on('overlay-state', (state) => setStatus({ status: state.status, message: state.message })),
    ],
  });

  return { settings, setSettings, status, folder };
}
