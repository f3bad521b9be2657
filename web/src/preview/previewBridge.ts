import type { HostBridge } from '../bridge/bridge';
import { FakeHost, type PreviewScenario } from './fakeHost';
import { sampleUser } from './sampleData';

interface PreviewWindow {
  __parloPreview?: PreviewScenario;
  __parloFake?: FakeHost;
}

// The bridge for a plain browser: a fake host with sample data. A page test
// sets window.__parloPreview before the page starts and drives window.__parloFake.
export function createPreviewBridge(win: Window): HostBridge {
  const w = win as unknown as PreviewWindow;
  const host = new FakeHost(w.__parloPreview);
  w.__parloFake = host;
  win.document.documentElement.dataset.preview = 'true';
  if (!w.__parloPreview) bringToLife(host);
  return host;
}

// Without a test scenario the preview moves a little: speakers change and,
// after a few seconds, one member leaves while another joins.
function bringToLife(host: FakeHost) {
  let tick = 0;
  setInterval(() => {
    tick += 1;
    const users = host.overlay.users.map((u, i) => ({ ...u, speaking: (i + tick) % 3 === 0 && !u.self_muted }));
    if (tick === 3) {
      const leaving = users.findIndex((u) => u.display_name === 'Ben');
      if (leaving >= 0) users.splice(leaving, 1);
      users.splice(1, 0, sampleUser('300000000000000001', 'Eve'));
    }
    host.setOverlay({ users });
  }, 1500);
}
