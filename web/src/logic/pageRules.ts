// Document-wide rules of the page: which mode it shows, where the native
// context menu survives and which link clicks go to the system's opener.

export function isSettingsFragment(hash: string): boolean {
  return hash.startsWith('#settings');
}

const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'radio', 'range', 'reset', 'submit']);

export interface EditableCandidate {
  tagName: string;
  type?: string;
  isContentEditable?: boolean;
}

export function isEditableField(el: EditableCandidate | null | undefined): boolean {
  if (!el) return false;
  const tag = el.tagName.toUpperCase();
  if (tag === 'TEXTAREA') return true;
  if (tag === 'INPUT') return !NON_TEXT_INPUTS.has((el.type ?? 'text').toLowerCase());
  return !!el.isContentEditable;
}

export function keepsNativeMenu(settingsMode: boolean, el: EditableCandidate | null | undefined): boolean {
  return settingsMode && isEditableField(el);
}

const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

export interface LinkClick {
  button: number;
  metaKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  // The link's target attribute and resolved address; href empty when it has none.
  target: string;
  href: string;
}

// The address to hand to the system's opener, or null to let the click be.
export function externalLinkUrl(click: LinkClick): string | null {
  if (click.button !== 0 || click.metaKey || click.altKey || !click.href) return null;
  if (!(click.target === '_blank' || click.ctrlKey || click.shiftKey)) return null;
  let scheme: string;
  try {
    scheme = new URL(click.href).protocol;
  } catch {
    return null;
  }
  return EXTERNAL_SCHEMES.has(scheme) ? click.href : null;
}
