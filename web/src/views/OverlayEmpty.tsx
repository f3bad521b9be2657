import { invoke } from '../bridge/bridge';
import type { OverlayState } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { emptyPanelButton, overlayStatusText } from '../logic/statusText';

export const ALONE_TEXT = 'Nobody else is here yet.';

// What the overlay's list shows with no rows: that the user is alone (only
// their own, hidden, row), or the connection's state with the step to take.
export function OverlayEmpty({
  overlay,
  alone,
  hasCredentials,
  fire,
}: {
  overlay: OverlayState;
  alone: boolean;
  hasCredentials: boolean | undefined;
  fire: (call: Promise<unknown>, what: string) => void;
}) {
  const bridge = useBridge();
  if (alone) {
    return (
      <div className="empty alone">
        <p>{ALONE_TEXT}</p>
      </div>
    );
  }
  const button = emptyPanelButton(hasCredentials, overlay.status);
  return (
    <div className="empty">
      <p>{overlayStatusText(overlay)}</p>
      {button === 'connect' ? (
        <button
          type="button"
          className="connect-big overlay-connect"
          onClick={() => fire(invoke(bridge, 'connect_discord'), 'connect_discord')}
        >
          Connect to Discord
        </button>
      ) : button === 'open-settings' ? (
        <button type="button" className="text-btn" onClick={() => fire(invoke(bridge, 'open_settings'), 'open_settings')}>
          Open Settings
        </button>
      ) : null}
    </div>
  );
}
