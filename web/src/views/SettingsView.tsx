import { useEffect, useState, type FormEvent } from 'react';
import { errorText } from '../bridge/bridge';
import { useConnectionActions } from '../hooks/useConnectionActions';
import { useCredentialFields } from '../hooks/useCredentialFields';
import { useSettingsData } from '../hooks/useSettingsData';
import { connectButtonState, submitButtonState } from '../logic/statusText';
import { ConfigPathNote } from './ConfigPathNote';
import { ConnectionButtons } from './ConnectionButtons';
import { ConnectPanel, NoBuiltInPanel } from './ConnectPanel';
import { CredentialsForm } from './CredentialsForm';
import { JoinHistoryTab } from './JoinHistoryTab';
import { LayoutSection } from './LayoutSection';
import { OverlayOptions } from './OverlayOptions';
import { SettingsHeader } from './SettingsHeader';
import { SettingsTabs, type SettingsTab } from './SettingsTabs';

// The settings page: how to sign in to Discord, the overlay's options and
// layout, and the join history.
export function SettingsView() {
  const actions = useConnectionActions();
  const fields = useCredentialFields();
  const { settings, setSettings, status, folder } = useSettingsData({
    loaded: fields.fill,
    changed: fields.follow,
    failed: (e) => actions.setError(errorText(e)),
  });
  const { follow } = actions;
  useEffect(() => follow(status), [status]);
  const [showSecret, setShowSecret] = useState(false);
  const [tab, setTab] = useState<SettingsTab>('general');

  const builtIn = settings?.has_builtin_credentials ?? false;
  const [advancedOpen, setAdvancedOpen] = useState(!builtIn);
  useEffect(() => setAdvancedOpen(!builtIn), [builtIn]);

  const connectState = connectButtonState(status.status, actions.busy);
  const submit = submitButtonState(actions.busy, builtIn, fields.clientId);

  const save = (e: FormEvent) => {
    e.preventDefault();
    if (submit.disabled) return;
    void actions.saveAndConnect({ clientId: fields.clientId.trim(), clientSecret: fields.secret }, (view) => {
      setSettings(view);
      fields.saved();
    });
  };

  const connectionButtons = (
    <ConnectionButtons busy={actions.busy} onDisconnect={actions.disconnect} onReauthorize={actions.reauthorize} />
  );

  return (
    <div className="settings">
      <SettingsHeader status={status} />
      <SettingsTabs tab={tab} onTab={setTab} />

      {tab === 'join-history' ? (
        <JoinHistoryTab settings={settings} onSettings={setSettings} />
      ) : (
        <>
          {builtIn ? (
            <ConnectPanel
              connectState={connectState}
              onConnect={actions.connect}
              connectionButtons={connectionButtons}
              hasToken={settings?.has_token ?? false}
            />
          ) : settings ? (
            <NoBuiltInPanel />
          ) : null}

          <CredentialsForm
            settings={settings}
            builtIn={builtIn}
            advancedOpen={advancedOpen}
            onAdvancedOpen={setAdvancedOpen}
            clientId={fields.clientId}
            onClientId={fields.setClientId}
            secret={fields.secret}
            onSecret={fields.editSecret}
            showSecret={showSecret}
            onShowSecret={setShowSecret}
            submit={submit}
            onSubmit={save}
            connectionButtons={connectionButtons}
          />

          <OverlayOptions settings={settings} onSettings={setSettings} onError={actions.setError} />

          <LayoutSection />

          {actions.notice ? <p className="notice">{actions.notice}</p> : null}
          {actions.error ? <p className="error">{actions.error}</p> : null}
          {folder ? <ConfigPathNote folder={folder} /> : null}
        </>
      )}
    </div>
  );
}
