import type { CSSProperties } from 'react';
import type { SettingsView, ViewOptions } from '../bridge/types';

// The overlay's options as they reach the page's root: the classes the styles
// follow, and the opacity and row scale as CSS variables.
export function overlayLook(settings: SettingsView | null, view: ViewOptions): { className: string; style: CSSProperties } {
  const className = [
    'overlay',
    settings?.pinned && 'is-pinned',
    settings?.click_through && 'is-click-through',
    settings?.alignment === 'right' && 'is-align-right',
    settings?.keep_names_visible && 'keep-names',
    view.horizontal && 'is-horizontal',
    view.only_speaking && 'only-speaking',
  ]
    .filter(Boolean)
    .join(' ');
  const opacity = settings ? settings.opacity / 100 : 1;
  return {
    className,
    style: { '--overlay-opacity': String(opacity), '--row-scale': String(view.size / 100) } as CSSProperties,
  };
}
