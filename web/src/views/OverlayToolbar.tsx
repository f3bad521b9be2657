import type { MouseEvent } from 'react';
import { invoke } from '../bridge/bridge';
import type { SettingsView } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { Icon } from './icons';

// The overlay's top bar: the channel, the drag handle and the window's
// buttons (pin, click-through, alignment, settings); with click-through on,
// only a lock badge.
export function OverlayToolbar({
  channelName,
  status,
  pinned,
  clickThrough,
  rightAligned,
  startDrag,
  change,
  fire,
}: {
  channelName: string | undefined;
  status: string;
  pinned: boolean;
  clickThrough: boolean;
  rightAligned: boolean;
  startDrag: (e: MouseEvent) => void;
  // A settings change through the host, and a plain call.
  change: (call: Promise<SettingsView>, what: string) => void;
  fire: (call: Promise<unknown>, what: string) => void;
}) {
  const bridge = useBridge();
  return (
    <header className="toolbar" onMouseDown={startDrag}>
      <div className="toolbar-title" onMouseDown={startDrag}>
        <span className="channel-dot" data-status={status} />
        <span className="channel-name" dir="auto" title={channelName || 'Parlo'}>
          {channelName || 'Parlo'}
        </span>
      </div>
      {clickThrough ? (
        <div
          className="clickthrough-badge"
          title="Click-through is on. Left-click and right-click at the same time over the overlay to turn it off."
        >
          <Icon name="lock" />
        </div>
      ) : (
        <div className="toolbar-actions">
          <button
            type="button"
            className={pinned ? 'icon-btn active' : 'icon-btn'}
            title={pinned ? 'Unpin so you can move the window' : 'Pin the window in place'}
            onClick={() => change(invoke(bridge, 'set_pinned', { value: !pinned }), 'set_pinned')}
          >
            <Icon name="pin" />
          </button>
          <button
            type="button"
            className={clickThrough ? 'icon-btn active' : 'icon-btn'}
            title="Click-through: mouse clicks pass through the overlay"
            onClick={() =>
              change(invoke(bridge, 'set_click_through', { value: !clickThrough }), 'set_click_through')
            }
          >
            <Icon name="clickThrough" />
          </button>
          <button
            type="button"
            className="icon-btn"
            title={rightAligned ? 'Align the list to the left' : 'Align the list to the right'}
            onClick={() =>
              change(invoke(bridge, 'set_alignment', { value: rightAligned ? 'left' : 'right' }), 'set_alignment')
            }
          >
            <Icon name={rightAligned ? 'alignRight' : 'alignLeft'} />
          </button>
          <button
            type="button"
            className="icon-btn"
            title="Settings"
            onClick={() => fire(invoke(bridge, 'open_settings'), 'open_settings')}
          >
            <Icon name="gear" />
          </button>
        </div>
      )}
    </header>
  );
}
