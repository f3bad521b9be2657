import { useState } from 'react';
import { errorText, invoke } from '../bridge/bridge';
import type { JoinHistoryEntry, SettingsView } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { useLoadThenSubscribe } from '../hooks/useLoadThenSubscribe';
import { on } from '../logic/loadThenSubscribe';
import { entryIcon, entryKindClass, entryTime, newestFirst } from '../logic/joinHistory';
import { Icon } from './icons';

const ICONS = { join: 'phoneIn', leave: 'phoneOff', channel: 'hash' } as const;

export function JoinHistoryTab({
  settings,
  onSettings,
}: {
  settings: SettingsView | null;
  onSettings: (view: SettingsView) => void;
}) {
  const bridge = useBridge();
  const [entries, setEntries] = useState<JoinHistoryEntry[]>([]);
  // Why the last clear failed: the entries are still stored, and still shown.
  const [clearError, setClearError] = useState<string | null>(null);
  const enabled = settings?.join_history_enabled ?? false;

  useLoadThenSubscribe({
    load: () => invoke(bridge, 'get_join_history'),
    apply: setEntries,
    failed: (error) => {
      console.warn('failed to load join history', error);
      setEntries([]);
    },
    events: [on('join-history-updated', (payload) => setEntries(payload))],
  });

  const toggle = () => {
    if (!settings) return;
    invoke(bridge, 'set_join_history_enabled', { value: !enabled }).then(onSettings, (error) =>
      console.warn('set_join_history_enabled failed', error),
    );
  };

  const clear = () => {
    setClearError(null);
    invoke(bridge, 'clear_join_history').then(setEntries, (error) => {
      console.warn('clear_join_history failed', error);
      setClearError(errorText(error));
    });
  };

  return (
    <section className="settings-form join-history">
      <p className="hint">Display join/leave events in the voice chat, useful for moderation</p>
      <div className="join-history-toolbar">
        <label className="toggle">
          <input type="checkbox" checked={enabled} onChange={toggle} />
          <span>Enable join/leave notifications</span>
        </label>
        <button type="button" className="ghost join-history-clear" onClick={clear}>
          <Icon name="trash" />
          Clear list
        </button>
      </div>
      {clearError ? <p className="error">{clearError}</p> : null}
      <div className="join-history-list" role="list">
        {entries.length === 0 ? (
          <p className="join-history-empty">
            {enabled
              ? "No join or leave events yet. They'll show up here when people join or leave a voice channel."
              : 'Enable join/leave notifications to start logging events.'}
          </p>
        ) : (
          newestFirst(entries).map((entry) => {
            const icon = entryIcon(entry.kind);
            return (
              <div key={entry.id} className={`join-history-row ${entryKindClass(entry.kind)}`} role="listitem">
                <span className="join-history-icon">
                  <Icon name={ICONS[icon.icon]} title={icon.title} />
                </span>
                <span className="join-history-name" title={entry.display_name}>
                  {entry.display_name}
                </span>
                <span className="join-history-time">{entryTime(entry.timestamp)}</span>
              </div>
            );
          })
        )}
      </div>
    </section>
  );
}
