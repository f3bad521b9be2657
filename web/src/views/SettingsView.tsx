import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorText, invoke } from '../bridge/bridge';
import type { CommandName, OverlayState, SettingsView as Settings } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { useLoadThenSubscribe } from '../hooks/useLoadThenSubscribe';
import { connectButtonState, settingsStatusText, submitButtonState } from '../logic/statusText';
import { CopyField } from './CopyField';
import { JoinHistoryTab } from './JoinHistoryTab';
import { LayoutSection } from './LayoutSection';

type Tab = 'general' | 'join-history';

const TOKEN_HINT =
  "A token is already stored, so you shouldn't need to approve the app again unless you click Re-authorize or Discord rejects it.";

interface ToggleSpec {
  text: string | ((settings: Settings | null) => string);
  checked: (settings: Settings | null) => boolean;
  command: CommandName;
  // The value that flips the option; only asked once settings are known.
  flipped: (settings: Settings) => unknown;
}

// The host names the start-at-login option as its system does.
const launchLabel = (s: Settings | null) => s?.launch_at_startup_label || 'Launch at startup';

type FlagField = 'keep_names_visible' | 'pinned' | 'click_through' | 'launch_at_startup' | 'only_show_while_discord_running';

// An on/off option; the fallback shows while no settings have arrived.
const flag = (text: ToggleSpec['text'], field: FlagField, command: CommandName, fallback: boolean): ToggleSpec => ({
  text,
  checked: (s) => (s ? s[field] : fallback),
  command,
  flipped: (s) => !s[field],
});

const TOGGLES: readonly ToggleSpec[] = [
  flag('Keep names fully visible (only the rest of the overlay fades)', 'keep_names_visible', 'set_keep_names_visible', false),
  flag('Pin the overlay (hides the move handle so the window stays put)', 'pinned', 'set_pinned', false),
  flag(
    'Click-through (mouse clicks pass through the overlay into the game or app below)',
    'click_through',
    'set_click_through',
    false,
  ),
  {
    text: 'Align the member list to the right (name, then avatar)',
    checked: (s) => s?.alignment === 'right',
    command: 'set_alignment',
    flipped: (s) => (s.alignment === 'right' ? 'left' : 'right'),
  },
  flag(launchLabel, 'launch_at_startup', 'set_launch_at_startup', true),
  flag('Only show overlay while Discord is running', 'only_show_while_discord_running', 'set_only_show_while_discord_running', true),
];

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
      [
        'settings-changed',
        (payload) => {
          const view = payload as Settings;
          setSettings(view);
          setClientId(view.client_id);
          if (!secretEdited.current) setSecret(view.client_secret ?? '');
        },
      ],
      [
        'overlay-state',
        (payload) => {
          const state = payload as OverlayState;
          setStatus({ status: state.status, message: state.message });
        },
      ],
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

  const toggle = (spec: ToggleSpec) => {
    if (!settings) return;
    bridge.invoke(spec.command, { value: spec.flipped(settings) }).then(
      (view) => setSettings(view as Settings),
      (e) => console.warn(`${spec.command} failed`, e),
    );
  };

  const setOpacity = (value: number) => {
    setSettings((s) => (s ? { ...s, opacity: value } : s));
    invoke(bridge, 'set_opacity', { value }).catch((e) => setError(errorText(e)));
  };

  const connectState = connectButtonState(status.status, busy);
  const submit = submitButtonState(busy, builtIn, clientId);
  const opacity = settings?.opacity ?? 100;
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
            <section className="settings-form connect-panel">
              <h2>Connect</h2>
              <p className="hint">
                This copy is already set up to sign in to Discord. Keep the official Discord desktop app running, then
                click the button. If Discord shows a popup, click Authorize.
              </p>
              <button type="button" className="connect-big" disabled={connectState.disabled} onClick={connect}>
                {connectState.label}
              </button>
              <div className="button-row">{connectionButtons}</div>
              {settings?.has_token ? <p className="hint">{TOKEN_HINT}</p> : null}
            </section>
          ) : null}

          <form className="settings-form" onSubmit={save}>
            <details
              className="advanced"
              open={advancedOpen}
              onToggle={(e) => setAdvancedOpen(e.currentTarget.open)}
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
                  placeholder={builtIn ? 'Leave blank to use the built-in Client ID' : 'Application ID from the Developer Portal'}
                  autoComplete="off"
                  spellCheck={false}
                  onChange={(e) => setClientId(e.currentTarget.value)}
                />
              </label>
              <label>
                Client Secret
                <div className="secret-row">
                  <input
                    type={showSecret ? 'text' : 'password'}
                    name="client-secret"
                    value={secret}
                    placeholder={builtIn ? 'Leave blank to use the built-in sign-in' : 'OAuth2 client secret'}
                    autoComplete="off"
                    spellCheck={false}
                    onChange={(e) => {
                      secretEdited.current = true;
                      setSecret(e.currentTarget.value);
                    }}
                  />
                  <button type="button" className="ghost" onClick={() => setShowSecret((s) => !s)}>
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

          <section className="settings-form">
            <h2>Overlay</h2>
            <label className="slider-label-wrap">
              <span className="slider-label">
                <span>Opacity</span>
                <span className="slider-value">{opacity}%</span>
              </span>
              <input
                type="range"
                min={20}
                max={100}
                step={5}
                value={opacity}
                aria-valuetext={`${opacity}%`}
                onChange={(e) => setOpacity(Number(e.currentTarget.value))}
              />
            </label>
            {TOGGLES.map((spec) => (
              <Toggle
                key={spec.command}
                text={typeof spec.text === 'string' ? spec.text : spec.text(settings)}
                checked={spec.checked(settings)}
                onChange={() => toggle(spec)}
              />
            ))}
            <p className="hint">
              When click-through is on, mouse clicks pass through into the game. Left-click and right-click at the same
              time while the cursor is over the overlay to toggle it back off. The tray icon can also turn it off or
              open Settings. Closing the overlay window hides it to the tray; choose Quit in the tray to exit.
            </p>
            <p className="hint">
              {launchLabel(settings)} registers Parlo in your user startup list. Combined with “Only show overlay
              while Discord is running,” it stays in the tray until Discord is open, then connects and shows the
              overlay automatically.
            </p>
          </section>

          <LayoutSection />

          {notice ? <p className="notice">{notice}</p> : null}
          {error ? <p className="error">{error}</p> : null}
          {folder ? (
            <p className="path-note">
              Config is stored in <code>{folder}</code> as <code>settings.json</code> and <code>token.json</code>.
              Connection logs go to <code>parlo.log</code> in the same folder. Join history is saved as{' '}
              <code>join-history.json</code> when logging is enabled.
            </p>
          ) : null}
        </>
      )}
    </div>
  );
}

function Toggle({ text, checked, onChange }: { text: string; checked: boolean; onChange: () => void }) {
  return (
    <label className="toggle">
      <input type="checkbox" checked={checked} onChange={onChange} />
      <span>{text}</span>
    </label>
  );
}
