import type { Dispatch, SetStateAction } from 'react';
import { errorText, invoke, type HostBridge } from '../bridge/bridge';
import type { SettingsView as Settings } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';

interface ToggleSpec {
  key: string;
  text: string | ((settings: Settings | null) => string);
  checked: (settings: Settings | null) => boolean;
  // Asks the host to flip the option (only once settings are known); answers the new settings.
  flip: (bridge: HostBridge, settings: Settings) => Promise<Settings>;
}

// The host names the start-at-login option as its system does.
const launchLabel = (s: Settings | null) => s?.launch_at_startup_label || 'Launch at Windows startup';

type FlagField = 'keep_names_visible' | 'pinned' | 'click_through' | 'launch_at_startup' | 'only_show_while_discord_running';

type FlagCommand =
  | 'set_keep_names_visible'
  | 'set_pinned'
  | 'set_click_through'
  | 'set_launch_at_startup'
  | 'set_only_show_while_discord_running';

// An on/off option; the fallback shows while no settings have arrived.
const flag = (text: ToggleSpec['text'], field: FlagField, command: FlagCommand, fallback: boolean): ToggleSpec => ({
  key: command,
  text,
  checked: (s) => (s ? s[field] : fallback),
  flip: (bridge, s) => invoke(bridge, command, { value: !s[field] }),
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
    key: 'set_alignment',
    text: 'Align the member list to the right (name, then avatar)',
    checked: (s) => s?.alignment === 'right',
    flip: (bridge, s) => invoke(bridge, 'set_alignment', { value: s.alignment === 'right' ? 'left' : 'right' }),
  },
  flag(launchLabel, 'launch_at_startup', 'set_launch_at_startup', true),
  flag('Only show overlay while Discord is running', 'only_show_while_discord_running', 'set_only_show_while_discord_running', true),
];

// The settings' "Overlay" section: opacity and the on/off options.
export function OverlayOptions({
  settings,
  onSettings,
  onError,
}: {
  settings: Settings | null;
  onSettings: Dispatch<SetStateAction<Settings | null>>;
  onError: (text: string) => void;
}) {
  const bridge = useBridge();
  const opacity = settings?.opacity ?? 100;

  const toggle = (spec: ToggleSpec) => {
    if (!settings) return;
    spec.flip(bridge, settings).then(onSettings, (e) => console.warn(`${spec.key} failed`, e));
  };

  const setOpacity = (value: number) => {
    onSettings((s) => (s ? { ...s, opacity: value } : s));
    invoke(bridge, 'set_opacity', { value }).catch((e) => onError(errorText(e)));
  };

  return (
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
          key={spec.key}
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
