export type SettingsTab = 'general' | 'join-history';

const TABS: ReadonlyArray<readonly [SettingsTab, string]> = [
  ['general', 'General'],
  ['join-history', 'Join History'],
];

// The settings page's sections, one shown at a time.
export function SettingsTabs({ tab, onTab }: { tab: SettingsTab; onTab: (tab: SettingsTab) => void }) {
  return (
    <div className="settings-tabs" role="tablist" aria-label="Settings sections">
      {TABS.map(([id, label]) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={tab === id}
          className={tab === id ? 'active' : undefined}
          onClick={() => onTab(id)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
