import type { HostBridge } from './bridge';
import { createChannelBridge, type HostChannelObject } from './channelBridge';

interface QtWindow {
  qt?: { webChannelTransport?: unknown };
  QWebChannel?: new (transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) => unknown;
}

export function hasHostChannel(win: Window): boolean {
  const qt = (win as unknown as QtWindow).qt;
  return !!(qt && qt.webChannelTransport);
}

function loadScript(src: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = () => resolve();
    script.onerror = () => reject(new Error(`could not load ${src}`));
    document.head.appendChild(script);
  });
}

async function connect(): Promise<HostBridge> {
  const win = window as unknown as QtWindow;
  if (!win.QWebChannel) await loadScript('/qwebchannel.js');
  const QWebChannel = win.QWebChannel;
  if (!QWebChannel) throw new Error('the web channel script did not load');
  const host = await new Promise<HostChannelObject>((resolve, reject) => {
    new QWebChannel(win.qt!.webChannelTransport, (channel) => {
      const parlo = channel.objects.parlo as HostChannelObject | undefined;
      if (parlo) resolve(parlo);
      else reject(new Error('the program offers no parlo object'));
    });
  });
  return createChannelBridge(host);
}

// The bridge to the real host. Calls made before the channel is open wait for it.
export function createQtBridge(): HostBridge {
  const ready = connect();
  ready.catch((error) => console.error('could not open the channel to the program', error));
  const failText = (error: unknown) => (error instanceof Error ? error.message : String(error));
  return {
    invoke: (command, args) =>
      ready.then(
        (bridge) => bridge.invoke(command, args),
        (error) => Promise.reject(failText(error)),
      ),
    listen: (event, handler) => ready.then((bridge) => bridge.listen(event, handler)),
  };
}
