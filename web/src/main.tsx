import { createRoot } from 'react-dom/client';
import type { HostBridge } from './bridge/bridge';
import { createPreviewBridge } from './bridge/preview';
import { createQtBridge, hasHostChannel } from './bridge/qtBridge';
import { BridgeContext } from './hooks/bridgeContext';
import { installPageRules } from './pageShell';
import { isSettingsFragment } from './logic/pageRules';
import { OverlayView } from './views/OverlayView';
import { SettingsView } from './views/SettingsView';
import './styles.css';

const settingsMode = isSettingsFragment(window.location.hash);
document.documentElement.classList.toggle('settings-window', settingsMode);
document.title = settingsMode ? 'Parlo Settings' : 'Parlo';

const bridge: HostBridge = hasHostChannel(window) ? createQtBridge() : createPreviewBridge(window);
installPageRules(document, bridge, settingsMode);

createRoot(document.getElementById('root')!).render(
  <BridgeContext.Provider value={bridge}>{settingsMode ? <SettingsView /> : <OverlayView />}</BridgeContext.Provider>,
);
