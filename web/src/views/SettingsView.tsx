import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorText, invoke } from '../bridge/bridge';
import type { SettingsView as Settings } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { useLoadThenSubscribe } from '../hooks/useLoadThenSubscribe';
import { on } from '../logic/loadThenSubscribe';
import { connectButtonState, settingsStatusText, submitButtonState } from '../logic/statusText';
import { ConnectPanel } from './ConnectPanel';
import { CredentialsForm } from './CredentialsForm';
import { JoinHistoryTab } from './JoinHistoryTab';
import { LayoutSection } from './LayoutSection';
import { OverlayOptions } from './OverlayOptions';
import { PathText } from './PathText';

type Tab = 'general' | 'join-history';

const TABS: ReadonlyArray<readonly [Tab, string]> = [
  ['general', 'General'],
  ['join-history', 'Join History'],
];

export function SettingsView() {
  const bridge = useBridge();
  const [settings, setSettings] = useState<Settings | null>(null);
  const [clientId, setClientId] = useState('');
  const [secret, setSecret] = useState('');
  const secretEdited = useRef(false);
  const [showSecret, setShowSecret] = useState(false);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<{ status: string; message: string | null }>({ status: 'idle', message: null });
  const [folder, setFolder] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>('general');

  const builtIn = settings?.has_builtin_credentials ?? false;
  const [advancedOpen, setAdvancedOpen] = useState(!builtIn);
  useEffect(() => setAdvancedOpen(!builtIn), [builtIn]);

  useLoadThenSubscribe({
    load: () =>
      Promise.all([
        invoke(bridge, 'get_settings'),
        invoke(bridge, 'get_overlay_state'),
        invoke(bridge, 'config_dir').catch(() => null),
      ]),
    apply: ([view, state, path]) => {
      setSettings(view);
      setClientId(view.client_id);
      setSecret(view.client_secret ?? '');
      setStatus({ status: state.status, message: state.message });
      setFolder(path);
    },
    failed: (e) => setError(errorText(e)),
    events: [
      on('settings-changed', (view) => {
        setSettings(view);
        setClientId(view.client_id);
        if (!secretEdited.current) setSecret(view.client_secret ?? '');
      }),
      on('overlay-state', (state) => setStatus({ status: state.status, message: state.message })),
    ],
  });

  // The four connection actions share one shape: busy, clear, call, report.
  const connectionAction = async (work: () => Promise<string>, clearNotice: boolean) => {
    setBusy(true);
    setError(null);
    if (clearNotice) setNotice(null);
    try {
      setNotice(await work());
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const connect = () =>
    connectionAction(async () => {
      await invoke(bridge, 'connect_discord');
      return 'Connecting to Discord… Approve the popup in the Discord app if it appears.';
    }, true);

  const save = (e: FormEvent) => {
    e.preventDefault();
    if (submit.disabled) return;
    void connectionAction(async () => {
      const view = await invoke(bridge, 'save_credentials', { clientId: clientId.trim(), clientSecret: secret });
      setSettings(view);
      secretEdited.current = false;
      await invoke(bridge, 'connect_discord');
      return 'Saved. Connecting to Discord…';
    }, true);
  };

  const disconnect = () =>
    connectionAction(async () => {
      await invoke(bridge, 'disconnect_discord');
      return 'Disconnected.';
    }, false);

  const reauthorize = () =>
    connectionAction(async () => {
      await invoke(bridge, 'reauthorize_discord');
      return 'Watch for the approval popup inside Discord.';
    }, false);

  const connectState = connectButtonState(status.status, busy);
  const submit = submitButtonState(busy, builtIn, clientId);
  const connectionButtons = (
    <>
      <button type="button" disabled={busy} onClick={disconnect}>
        Disconnect
      </button>
      <button type="button" disabled={busy} onClick={reauthorize}>
        Re-authorize
      </button>
    </>
  );

  return (
    <div className="settings">
      <header className="settings-header">
        <h1>Parlo Settings</h1>
        <p className={`connection-status status-${status.status}`}>{settingsStatusText(status.status, status.message)}</p>
      </header>
      <div className="settings-tabs" role="tablist" aria-label="Settings sections">
        {TABS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={tab === id ? 'active' : undefined}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </div>

      {tab === 'join-history' ? (
        <JoinHistoryTab settings={settings} onSettings={setSettings} />
      ) : (
        <>
          {builtIn ? (
            <ConnectPanel
              connectState={connectState}
              onConnect={connect}
              connectionButtons={connectionButtons}
              hasToken={settings?.has_token ?? false}
            />
          ) : null}

          <CredentialsForm
            settings={settings}
            builtIn={builtIn}
            advancedOpen={advancedOpen}
            onAdvancedOpen={setAdvancedOpen}
            clientId={clientId}
            onClientId={setClientId}
            secret={secret}
            onSecret={(value) => {
              secretEdited.current = true;
              setSecret(value);
            }}
            showSecret={showSecret}
            onShowSecret={setShowSecret}
            submit={submit}
            onSubmit={save}
            connectionButtons={connectionButtons}
          />

          <OverlayOptions settings={settings} onSettings={setSettings} onError={setError} />

          <LayoutSection />

          {notice ? <p className="notice">{notice}</p> : null}
          {error ? <p className="error">{error}</p> : null}
          {folder ? (
            <p className="path-note">
              Config is stored in <code><PathText path={folder} /></code> as <code>settings.json</code> and <code>token.json</code>.
              Connection logs go to <code>parlo.log</code> in the same folder. Join history is saved as{' '}
              <code>join-history.json</code> when logging is enabled.
            </p>
          ) : null}
        </>
      )}
    </div>
  );
}
