import { useState } from 'react';
import { errorText, invoke } from '../bridge/bridge';
import { ROW_SIZES, type RowSize, type ViewOptionChanges, type ViewOptions } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { useLoadThenSubscribe } from '../hooks/useLoadThenSubscribe';
import { on } from '../logic/loadThenSubscribe';

type LayoutFlag = 'only_speaking' | 'horizontal' | 'hide_me' | 'only_in_voice' | 'reduce_motion';

const FLAGS: ReadonlyArray<readonly [LayoutFlag, string]> = [
  ['only_speaking', 'Only show members while they speak (silent rows fade out after a moment)'],
  ['horizontal', 'Horizontal strip (members side by side, growing from the aligned side)'],
  ['hide_me', 'Hide my own row'],
  ['only_in_voice', 'Only while in a voice channel'],
  ['reduce_motion', 'Reduce motion'],
];

// The overlay's layout, kept in its own file by the host (view-options.json).
export function LayoutSection() {
  const bridge = useBridge();
  const [options, setOptions] = useState<ViewOptions | null>(null);
  const [error, setError] = useState<string | null>(null);

  useLoadThenSubscribe({
    load: () => invoke(bridge, 'get_view_options'),
    apply: setOptions,
    failed: (e) => setError(errorText(e)),
    events: [on('view-options-changed', (payload) => setOptions(payload))],
  });

  const change = (value: ViewOptionChanges) => {
    setError(null);
    invoke(bridge, 'set_view_options', { value }).then(setOptions, (e) => setError(errorText(e)));
  };

  return (
    <section className="settings-form layout-options">
      <h2>Layout</h2>
      {FLAGS.map(([field, text]) => (
        <label key={field} className="layout-toggle">
          <input
            type="checkbox"
            name={field}
            disabled={!options}
            checked={options?.[field] ?? false}
            onChange={() => options && change({ [field]: !options[field] })}
          />
          <span>{text}</span>
        </label>
      ))}
      <fieldset className="size-choice" disabled={!options}>
        <legend>Row size</legend>
        {ROW_SIZES.map((size: RowSize) => (
          <label key={size}>
            <input type="radio" name="row-size" value={size} checked={options?.size === size} onChange={() => change({ size })} />
            <span>{size} %</span>
          </label>
        ))}
      </fieldset>
      {error ? <p className="error">{error}</p> : null}
    </section>
  );
}
