import type { MouseEvent } from 'react';
import { invoke } from '../bridge/bridge';
import type { SettingsView } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { useClickThroughToast } from '../hooks/useClickThroughToast';
import { useLatestCallback } from '../hooks/useLatestCallback';
import { useOverlayCard } from '../hooks/useOverlayCard';
import { useOverlayData } from '../hooks/useOverlayData';
import { overlayLook } from '../logic/overlayLook';
import type { OverlayRow } from '../logic/rows';
import { MemberList } from './MemberList';
import { OverlayEmpty } from './OverlayEmpty';
import { OverlayToolbar } from './OverlayToolbar';
import { UserCard } from './UserCard';

const fire = (call: Promise<unknown>, what: string) => call.catch((error) => console.warn(`${what} failed`, error));

// The overlay page: the toolbar, the members of the channel, and the card
// a right-click on one of them opens.
export function OverlayView() {
  const bridge = useBridge();
  const toast = useClickThroughToast();
  const card = useOverlayCard();
  const { overlay, settings, view, rows, quiet, tracker, marks, takeSettings } = useOverlayData({
    wholeState: card.followState,
    settings: card.followSettings,
    clickThroughToast: toast.show,
  });

  const pinned = settings?.pinned ?? false;
  const clickThrough = settings?.click_through ?? false;
  const look = overlayLook(settings, view);

  const change = (call: Promise<SettingsView>, what: string) =>
    call.then(takeSettings, (error) => console.warn(`${what} failed`, error));

  const startDrag = (e: MouseEvent) => {
    if (e.button !== 0 || e.target !== e.currentTarget || pinned || clickThrough) return;
    e.preventDefault();
    fire(invoke(bridge, 'window_start_dragging'), 'window_start_dragging');
  };

  // The same function for every row through all renders, so rows whose data
  // did not change are not drawn again.
  const onMenu = useLatestCallback((e: MouseEvent, row: OverlayRow) =>
    card.open(e, row, { clickThrough, meId: overlay.me_id, lastToastAt: toast.lastShownAt.current }),
  );

  const shownRows = view.hide_me && overlay.me_id !== null ? rows.filter((r) => r.user.id !== overlay.me_id) : rows;

  return (
    <div className={look.className} style={look.style}>
      <OverlayToolbar
        channelName={overlay.channel?.name}
        status={overlay.status}
        pinned={pinned}
        clickThrough={clickThrough}
        rightAligned={settings?.alignment === 'right'}
        startDrag={startDrag}
        change={change}
        fire={fire}
      />
      {toast.text !== null ? <div className="toast">{toast.text}</div> : null}
      <MemberList
        rows={shownRows}
        quiet={(row) => view.only_speaking && row.presence === 'active' && quiet.has(row.user.id)}
        horizontal={view.horizontal}
        menuEnabled={!clickThrough}
        menuOpenFor={card.shown?.user.id ?? null}
        onMenu={onMenu}
        live={tracker}
        marks={marks}
        empty={
          <OverlayEmpty
            overlay={overlay}
            // Only the user's own (hidden) row: they are in the channel, alone.
            alone={shownRows.length < rows.length}
            hasCredentials={settings?.has_credentials}
            fire={fire}
          />
        }
      />
      {card.shown ? (
        <UserCard
          key={card.shown.seq}
          user={card.shown.user}
          presence={card.shown.presence}
          own={card.shown.own}
          x={card.shown.x}
          y={card.shown.y}
          onClose={card.close}
        />
      ) : null}
    </div>
  );
}
