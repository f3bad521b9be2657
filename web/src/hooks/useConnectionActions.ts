import { useRef, useState } from 'react';
import { errorText, invoke } from '../bridge/bridge';
import type { SettingsView } from '../bridge/types';
import { useBridge } from './bridgeContext';
import type { ConnectionStatus } from './useSettingsData';

const statusKey = (s: ConnectionStatus) => `${s.status}\n${s.message ?? ''}`;

// The settings page's connection actions (connect, save and connect,
// disconnect, re-authorize) and the notice and error lines they report to.
// The error line also takes the page's other failures (`setError`).
//
// A notice says what an action just did; once the connection's status moves
// on (`follow`), the status line tells the rest and the notice goes. A
// re-authorization that ended signed in as before keeps saying why, since
// the status line drops that text at the next change of the channel.
export function useConnectionActions() {
  const bridge = useBridge();
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const current = useRef<ConnectionStatus>({ status: 'idle', message: null });
  // The status the notice was given under, and whether it came from Re-authorize.
  const given = useRef<{ key: string; reauthorize: boolean } | null>(null);

  // The four actions share one shape: busy, clear, call, report.
  const run = async (work: () => Promise<string>, clearNotice: boolean, reauthorize = false) => {
    setBusy(true);
    setError(null);
    if (clearNotice) setNotice(null);
    try {
      const text = await work();
      given.current = { key: statusKey(current.current), reauthorize };
      setNotice(text);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const follow = (status: ConnectionStatus) => {
    current.current = status;
    const at = given.current;
    if (at === null || at.key === statusKey(status)) return;
    given.current = null;
    setNotice(at.reauthorize && status.status === 'connected' && status.message ? status.message : null);
  };

  return {
    busy,
    notice,
    error,
    setError,
    follow,
    connect: () =>
      run(async () => {
        await invoke(bridge, 'connect_discord');
        return 'Connecting to Discord… Approve the popup in the Discord app if it appears.';
      }, true),
    // `saved` takes the settings the save answered with, before connecting.
    saveAndConnect: (credentials: { clientId: string; clientSecret: string }, saved: (view: SettingsView) => void) =>
      run(async () => {
        saved(await invoke(bridge, 'save_credentials', credentials));
        await invoke(bridge, 'connect_discord');
        return 'Saved. Connecting to Discord…';
      }, true),
    disconnect: () =>
      run(async () => {
        await invoke(bridge, 'disconnect_discord');
        return 'Disconnected.';
      }, false),
    reauthorize: () =>
      run(async () => {
        await invoke(bridge, 'reauthorize_discord');
        return 'Watch for the approval popup inside Discord.';
      }, false, true),
  };
}
