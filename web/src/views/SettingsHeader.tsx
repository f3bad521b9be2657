import type { ConnectionStatus } from '../hooks/useSettingsData';
import { settingsStatusText } from '../logic/statusText';

// The settings page's title and the connection's status under it.
export function SettingsHeader({ status }: { status: ConnectionStatus }) {
  return (
    <header className="settings-header">
      <h1>Parlo Settings</h1>
      <p className={`connection-status status-${status.status}`}>{settingsStatusText(status.status, status.message)}</p>
    </header>
  );
}
