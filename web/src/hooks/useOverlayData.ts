import { useState } from 'react';
import { invoke } from '../bridge/bridge';
import {
  DEFAULT_OVERLAY_STATE,
  DEFAULT_VIEW_OPTIONS,
  type OverlayState,
  type SettingsView,
  type ViewOptions,
} from '../bridge/types';
import { on } from '../logic/loadThenSubscribe';
import { useBridge } from './bridgeContext';
import { useLoadThenSubscribe } from './useLoadThenSubscribe';
import { useOverlayRows, type OverlayRows } from './useOverlayRows';

// Who else hears of what comes in.
export interface OverlayFollowers {
  // A state that is not only members changing in place.
  wholeState: (state: OverlayState) => void;
  // A whole settings view (from the host or from a call's answer).
  settings: (view: SettingsView) => void;
  clickThroughToast: (clickThrough: boolean) => void;
}

export interface OverlayData extends Omit<OverlayRows, 'show'> {
  overlay: OverlayState;
  settings: SettingsView | null;
  view: ViewOptions;
  // Takes the settings a call answered with, as if the host had sent them.
  takeSettings: (view: SettingsView) => void;
}

// What the overlay shows, loaded from the host and then followed: its state
// (kept as rows), the settings and the layout.
export function useOverlayData(followers: OverlayFollowers): OverlayData {
  const bridge = useBridge();
  const [overlay, setOverlay] = useState<OverlayState>(DEFAULT_OVERLAY_STATE);
  const [settings, storeSettings] = useState<SettingsView | null>(null);
  const [view, setView] = useState<ViewOptions>(DEFAULT_VIEW_OPTIONS);
  const { show, ...rows } = useOverlayRows();

  const takeSettings = (next: SettingsView) => {
    storeSettings(next);
    followers.settings(next);
  };

  const showState = (state: OverlayState) => {
    if (!show(state)) return;
    setOverlay(state);
    followers.wholeState(state);
  };

  useLoadThenSubscribe({
    load: () =>
      Promise.all([
        invoke(bridge, 'get_overlay_state'),
        invoke(bridge, 'get_settings'),
        invoke(bridge, 'get_view_options'),
      ]),
    apply: ([state, settingsView, layout]) => {
      showState(state);
      takeSettings(settingsView);
      setView(layout);
    },
    failed: (error) => console.warn('failed to load overlay state', error),
    events: [
      on('overlay-state', (payload) => showState(payload)),
      on('settings-changed', (payload) => takeSettings(payload)),
      on('view-options-changed', (payload) => setView(payload)),
      on('pin-changed', (payload) => storeSettings((s) => (s ? { ...s, pinned: payload === true } : s))),
      on('click-through-toast', (payload) => followers.clickThroughToast(payload === true)),
    ],
  });

  return { overlay, settings, view, ...rows, takeSettings };
}
