import { useCallback, useEffect, useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import { invoke } from '../bridge/bridge';
import {
  DEFAULT_OVERLAY_STATE,
  DEFAULT_VIEW_OPTIONS,
  type OverlayState,
  type OverlayUser,
  type SettingsView,
  type ViewOptions,
} from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { useLoadThenSubscribe } from '../hooks/useLoadThenSubscribe';
import { on } from '../logic/loadThenSubscribe';
import { mayOpenCard, TOAST_MS, TOAST_TEXT } from '../logic/cardRules';
import { QuietTracker } from '../logic/quietRows';
import { changedInPlace, RowTracker, type OverlayRow, type Presence } from '../logic/rows';
import { emptyPanelButton, overlayStatusText } from '../logic/statusText';
import { MemberList } from './MemberList';
import { OverlayToolbar } from './OverlayToolbar';
import { UserCard } from './UserCard';

export const ALONE_TEXT = 'Nobody else is here yet.';

interface OpenCard {
  seq: number;
  user: OverlayUser;
  presence: Presence;
  own: boolean;
  x: number;
  y: number;
}

export function OverlayView() {
  const bridge = useBridge();
  const [overlay, setOverlay] = useState<OverlayState>(DEFAULT_OVERLAY_STATE);
  const [settings, storeSettings] = useState<SettingsView | null>(null);
  const [rows, setRows] = useState<OverlayRow[]>([]);
  const [toast, setToast] = useState<{ text: string } | null>(null);
  const [card, setCard] = useState<OpenCard | null>(null);
  const lastToastAt = useRef<number | null>(null);
  const primaryHeld = useRef(false);
  const tracker = useRef<RowTracker | null>(null);
  if (!tracker.current) tracker.current = new RowTracker(setRows);
  const [view, setView] = useState<ViewOptions>(DEFAULT_VIEW_OPTIONS);
  const [quiet, setQuiet] = useState<ReadonlySet<string>>(new Set());
  const quietTracker = useRef<QuietTracker | null>(null);
  if (!quietTracker.current) quietTracker.current = new QuietTracker(setQuiet);

  // Click-through turning on closes an open card.
  const setSettings = (view: SettingsView) => {
    storeSettings(view);
    if (view.click_through) setCard(null);
  };

  const shown = useRef<OverlayState | null>(null);
  const showState = (state: OverlayState) => {
    const before = shown.current;
    shown.current = state;
    // Only some members changed in place (a speaking mark): their rows redraw alone.
    const changed = before ? changedInPlace(before, state) : null;
    if (changed && tracker.current!.patch(changed)) {
      quietTracker.current!.update(state.users);
      return;
    }
    setOverlay(state);
    // A card open for a member who leaves closes: there is nobody left to
    // change the volume of. A card opened on a leaving row stays.
    setCard((open) =>
      open && !open.presence.startsWith('leaving') && !state.users.some((u) => u.id === open.user.id) ? null : open,
    );
    tracker.current!.update(state);
    quietTracker.current!.update(state.users);
  };

  useLoadThenSubscribe({
    load: () =>
      Promise.all([
        invoke(bridge, 'get_overlay_state'),
        invoke(bridge, 'get_settings'),
        // A host without layouts keeps the usual one.
        invoke(bridge, 'get_view_options').catch(() => DEFAULT_VIEW_OPTIONS),
      ]),
    apply: ([state, settingsView, layout]) => {
      showState(state);
      setSettings(settingsView);
      setView(layout);
    },
    failed: (error) => console.warn('failed to load overlay state', error),
    events: [
      on('overlay-state', (payload) => showState(payload)),
      on('settings-changed', (payload) => setSettings(payload)),
      on('view-options-changed', (payload) => setView(payload)),
      on('pin-changed', (payload) => storeSettings((s) => (s ? { ...s, pinned: payload === true } : s))),
      on(
        'click-through-toast',
        (payload) => {
          lastToastAt.current = performance.now();
          setToast({ text: payload === true ? TOAST_TEXT.on : TOAST_TEXT.off });
        },
      ),
    ],
  });

  useEffect(
    () => () => {
      tracker.current?.dispose();
      quietTracker.current?.dispose();
    },
    [],
  );

  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  useEffect(() => {
    const down = (e: globalThis.MouseEvent) => {
      if (e.button === 0) primaryHeld.current = true;
    };
    const up = (e: globalThis.MouseEvent) => {
      if (e.button === 0) primaryHeld.current = false;
    };
    const reset = () => (primaryHeld.current = false);
    window.addEventListener('mousedown', down, true);
    window.addEventListener('mouseup', up, true);
    window.addEventListener('blur', reset);
    return () => {
      window.removeEventListener('mousedown', down, true);
      window.removeEventListener('mouseup', up, true);
      window.removeEventListener('blur', reset);
    };
  }, []);

  const pinned = settings?.pinned ?? false;
  const clickThrough = settings?.click_through ?? false;
  const rightAligned = settings?.alignment === 'right';
  const keepNames = settings?.keep_names_visible ?? false;
  const opacity = settings ? settings.opacity / 100 : 1;

  const change = (call: Promise<SettingsView>, what: string) =>
    call.then(setSettings, (error) => console.warn(`${what} failed`, error));
  const fire = (call: Promise<unknown>, what: string) =>
    call.catch((error) => console.warn(`${what} failed`, error));

  const startDrag = (e: MouseEvent) => {
    if (e.button !== 0 || e.target !== e.currentTarget || pinned || clickThrough) return;
    e.preventDefault();
    fire(invoke(bridge, 'window_start_dragging'), 'window_start_dragging');
  };

  const openCard = (e: MouseEvent, row: OverlayRow) => {
    e.preventDefault();
    const allowed = mayOpenCard({
      clickThrough,
      now: performance.now(),
      lastToastAt: lastToastAt.current,
      primaryHeld: primaryHeld.current || (e.buttons & 1) !== 0,
    });
    if (!allowed) return;
    setCard((open) => ({
      seq: (open?.seq ?? 0) + 1,
      user: row.user,
      presence: row.presence,
      own: overlay.me_id !== null && row.user.id === overlay.me_id,
      x: e.clientX,
      y: e.clientY,
    }));
  };

  // One function for every row through all renders, so rows whose data did
  // not change are not drawn again; it calls the latest `openCard`.
  const latestOpenCard = useRef(openCard);
  latestOpenCard.current = openCard;
  const onMenu = useCallback((e: MouseEvent, row: OverlayRow) => latestOpenCard.current(e, row), []);

  const rootClass = [
    'overlay',
    pinned && 'is-pinned',
    clickThrough && 'is-click-through',
    rightAligned && 'is-align-right',
    keepNames && 'keep-names',
    view.horizontal && 'is-horizontal',
    view.only_speaking && 'only-speaking',
  ]
    .filter(Boolean)
    .join(' ');

  const emptyButton = emptyPanelButton(settings?.has_credentials, overlay.status);
  const shownRows = view.hide_me && overlay.me_id !== null ? rows.filter((r) => r.user.id !== overlay.me_id) : rows;

  return (
    <div
      className={rootClass}
      style={{ '--overlay-opacity': String(opacity), '--row-scale': String(view.size / 100) } as CSSProperties}
    >
      <OverlayToolbar
        channelName={overlay.channel?.name}
        status={overlay.status}
        pinned={pinned}
        clickThrough={clickThrough}
        rightAligned={rightAligned}
        startDrag={startDrag}
        change={change}
        fire={fire}
      />
      {toast ? <div className="toast">{toast.text}</div> : null}
      <MemberList
        rows={shownRows}
        quiet={(row) => view.only_speaking && row.presence === 'active' && quiet.has(row.user.id)}
        horizontal={view.horizontal}
        menuEnabled={!clickThrough}
        menuOpenFor={card?.user.id ?? null}
        onMenu={onMenu}
        live={tracker.current}
        empty={
          shownRows.length < rows.length ? (
            // Only the user's own (hidden) row: they are in the channel, alone.
            <div className="empty alone">
              <p>{ALONE_TEXT}</p>
            </div>
          ) : (
            <div className="empty">
              <p>{overlayStatusText(overlay)}</p>
              {emptyButton === 'connect' ? (
                <button
                  type="button"
                  className="connect-big overlay-connect"
                  onClick={() => fire(invoke(bridge, 'connect_discord'), 'connect_discord')}
                >
                  Connect to Discord
                </button>
              ) : emptyButton === 'open-settings' ? (
                <button
                  type="button"
                  className="text-btn"
                  onClick={() => fire(invoke(bridge, 'open_settings'), 'open_settings')}
                >
                  Open Settings
                </button>
              ) : null}
            </div>
          )
        }
      />
      {card ? (
        <UserCard
          key={card.seq}
          user={card.user}
          presence={card.presence}
          own={card.own}
          x={card.x}
          y={card.y}
          onClose={() => setCard(null)}
        />
      ) : null}
    </div>
  );
}
