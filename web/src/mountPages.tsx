import { createRoot } from 'react-dom/client';
import type { HostBridge } from './bridge/bridge';
import { BridgeContext } from './hooks/bridgeContext';
import { followReducedMotion } from './motionClass';
import { installPageRules } from './pageShell';
import { isSettingsFragment } from './logic/pageRules';
import { OverlayView } from './views/OverlayView';
import { SettingsView } from './views/SettingsView';
import './styles.css';

// Starts the page the address names (the overlay, or the settings with
// #settings) on the given host.
export function mountPages(bridge: HostBridge): void {
  const settingsMode = isSettingsFragment(window.location.hash);
  document.documentElement.classList.toggle('settings-window', settingsMode);
  document.title = settingsMode ? 'Parlo Settings' : 'Parlo';
  installPageRules(document, bridge, settingsMode);
  followReducedMotion(document, bridge);
  createRoot(document.getElementById('root')!).render(
    <BridgeContext.Provider value={bridge}>{settingsMode ? <SettingsView /> : <OverlayView />}</BridgeContext.Provider>,
  );
}
