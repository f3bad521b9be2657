import type { ReactNode } from 'react';

export const TOKEN_HINT =
  "A token is already stored, so you shouldn't need to approve the app again unless you click Re-authorize or Discord rejects it.";

// Sign-in for a copy with built-in credentials: one button, and the
// disconnect and re-authorize buttons.
export function ConnectPanel({
  connectState,
  onConnect,
  connectionButtons,
  hasToken,
}: {
  connectState: { label: string; disabled: boolean };
  onConnect: () => void;
  connectionButtons: ReactNode;
  hasToken: boolean;
}) {
  return (
    <section className="settings-form connect-panel">
      <h2>Connect</h2>
      <p className="hint">
        This copy is already set up to sign in to Discord. Keep the official Discord desktop app running, then
        click the button. If Discord shows a popup, click Authorize.
      </p>
      <button type="button" className="connect-big" disabled={connectState.disabled} onClick={onConnect}>
        {connectState.label}
      </button>
      <div className="button-row">{connectionButtons}</div>
      {hasToken ? <p className="hint">{TOKEN_HINT}</p> : null}
    </section>
  );
}

export const README_SECTION = 'Use your own Discord application';

// A copy built without an application of its own: the user signs in with
// theirs, set up under Advanced.
export function NoBuiltInPanel() {
  return (
    <section className="settings-form no-builtin">
      <h2>Connect</h2>
      <p className="hint">
        This copy of Parlo has no built-in Discord application, so it signs in with your own: enter its Client ID
        and Client Secret under Advanced below, then click Save and connect.
      </p>
    </section>
  );
}
