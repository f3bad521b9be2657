import { useState } from 'react';
import { errorText, invoke } from '../bridge/bridge';
import type { SettingsView } from '../bridge/types';
import { useBridge } from './bridgeContext';

// The settings page's connection actions (connect, save and connect,
// disconnect, re-authorize) and the notice and error lines they report to.
// The error line also takes the page's other failures (`setError`).
export function useConnectionActions() {
  const bridge = useBridge();
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  // The four actions share one shape: busy, clear, call, report.
  const run = async (work: () => Promise<string>, clearNotice: boolean) => {
    setBusy(true);
    setError(null);
    if (clearNotice) setNotice(null);
    try {
      setNotice(await work());
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return {
    busy,
    notice,
    error,
    setError,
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
      }, false),
  };
}
