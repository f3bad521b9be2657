import type { FormEvent, ReactNode } from 'react';
import type { SettingsView as Settings } from '../bridge/types';
import { TOKEN_HINT } from './ConnectPanel';
import { CopyField } from './CopyField';

// What the host takes: an application ID of up to 20 digits (the field
// leaves room for blanks pasted around it, which are trimmed) and a secret of
// up to 256 characters.
const CLIENT_ID_FIELD_CHARS = 32;
const CLIENT_SECRET_CHARS = 256;

// The own application's Client ID and Secret (under "Advanced" when the copy
// has built-in credentials), with the addresses to register in the portal.
export function CredentialsForm({
  settings,
  builtIn,
  advancedOpen,
  onAdvancedOpen,
  clientId,
  onClientId,
  secret,
  onSecret,
  showSecret,
  onShowSecret,
  submit,
  onSubmit,
  connectionButtons,
}: {
  settings: Settings | null;
  builtIn: boolean;
  advancedOpen: boolean;
  onAdvancedOpen: (open: boolean) => void;
  clientId: string;
  onClientId: (value: string) => void;
  secret: string;
  onSecret: (value: string) => void;
  showSecret: boolean;
  onShowSecret: (show: boolean) => void;
  submit: { label: string; disabled: boolean };
  onSubmit: (e: FormEvent) => void;
  connectionButtons: ReactNode;
}) {
  return (
    <form className="settings-form" onSubmit={onSubmit}>
      <details
        className="advanced"
        open={advancedOpen}
        onToggle={(e) => onAdvancedOpen(e.currentTarget.open)}
      >
        <summary>Advanced</summary>
        <p className="hint">
          {builtIn
            ? 'Leave these blank to keep using the built-in credentials. Filling them in overrides the built-in values on this computer only.'
            : 'These values come from the Discord Developer Portal. They are saved on this computer in the app config folder. See the README for the exact portal steps.'}
        </p>
        <label>
          Client ID
          <input
            type="text"
            name="client-id"
            value={clientId}
            maxLength={CLIENT_ID_FIELD_CHARS}
            placeholder={builtIn ? 'Leave blank to use the built-in Client ID' : 'Application ID from the Developer Portal'}
            autoComplete="off"
            spellCheck={false}
            onChange={(e) => onClientId(e.currentTarget.value)}
          />
        </label>
        <label>
          Client Secret
          <div className="secret-row">
            <input
              type={showSecret ? 'text' : 'password'}
              name="client-secret"
              value={secret}
              maxLength={CLIENT_SECRET_CHARS}
              placeholder={builtIn ? 'Leave blank to use the built-in sign-in' : 'OAuth2 client secret'}
              autoComplete="off"
              spellCheck={false}
              onChange={(e) => onSecret(e.currentTarget.value)}
            />
            <button type="button" className="ghost" onClick={() => onShowSecret(!showSecret)}>
              {showSecret ? 'Hide' : 'Show'}
            </button>
          </div>
        </label>
        <div className="copy-grid">
          <CopyField
            label="Redirect URI (register under OAuth2 → Redirects; used only if token exchange needs it)"
            value={settings?.redirect_uri || 'http://localhost'}
          />
          <CopyField
            label="RPC Origin (only needed for the WebSocket fallback)"
            value={settings?.rpc_origin || 'https://localhost'}
          />
        </div>
        <div className="button-row">
          <button type="submit" className="primary" disabled={submit.disabled}>
            {submit.label}
          </button>
          {!builtIn ? connectionButtons : null}
        </div>
        {!builtIn && settings?.has_token ? <p className="hint">{TOKEN_HINT}</p> : null}
      </details>
    </form>
  );
}
