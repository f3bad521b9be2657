import type { HostBridge } from './bridge/bridge';
import { externalLinkUrl, keepsNativeMenu } from './logic/pageRules';

// The document-wide rules: no native context menu (except on editable fields
// of the settings page) and no navigation away from the page through links.
export function installPageRules(doc: Document, bridge: HostBridge, settingsMode: boolean): void {
  doc.addEventListener('contextmenu', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    if (!keepsNativeMenu(settingsMode, target as HTMLInputElement | null)) e.preventDefault();
  });

  doc.addEventListener('click', (e) => {
    const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!(link instanceof HTMLAnchorElement)) return;
    const url = externalLinkUrl({
      button: e.button,
      metaKey: e.metaKey,
      altKey: e.altKey,
      ctrlKey: e.ctrlKey,
      shiftKey: e.shiftKey,
      target: link.target,
      href: link.href,
    });
    if (!url) return;
    e.preventDefault();
    bridge.invoke('open_url', { url }).catch((error) => console.warn('could not open the link', error));
  });
}
