"""Drives a running Parlo through its page bridge over the DevTools protocol.

The page already owns the WebChannel; `attach` adds a second channel client
on a proxy of the same transport, so the test calls the host exactly as the
page does (call -> reply signal) and sees every event the host broadcasts.
"""
import json
import time

import cdp

ATTACH = r"""
(async () => {
  if (window.__parloTest) return true;
  if (!window.QWebChannel) {
    await new Promise((ok, bad) => {
      const s = document.createElement('script');
      s.src = '/qwebchannel.js'; s.onload = ok; s.onerror = bad;
      document.head.appendChild(s);
    });
  }
  const transport = qt.webChannelTransport;
  const pageHandler = transport.onmessage;
  const proxy = { send: (m) => transport.send(m), onmessage: null };
  // Each client throws on answers to the other's requests; keep them apart.
  transport.onmessage = (m) => {
    try { if (pageHandler) pageHandler(m); } catch (e) {}
    try { if (proxy.onmessage) proxy.onmessage(m); } catch (e) {}
  };
  const host = await new Promise((ok) => {
    const channel = new QWebChannel(proxy, (c) => ok(c.objects.parlo));
    // Keep this client's message ids clear of the page's own.
    channel.execId = 1000000;
  });
  const waiting = new Map();
  const events = [];
  host.reply.connect((id, ok, payload) => {
    const w = waiting.get(id);
    if (w) { waiting.delete(id); w({ ok, payload }); }
  });
  host.event.connect((name, payload) => events.push({ name, payload: JSON.parse(payload) }));
  let next = 0;
  window.__parloTest = {
    events,
    call: (command, argsJson) => new Promise((ok) => {
      const id = 'e2e-' + (++next);
      waiting.set(id, ok);
      host.call(id, command, argsJson);
    }),
  };
  return true;
})()
"""


class Host:
    def __init__(self, port, settings_page=False, timeout=30.0):
        want = "parlo://app/index.html#settings" if settings_page else "parlo://app/index.html"
        self.page = cdp.open_page(port, (lambda u: u == want), timeout)
        # The target shows up while the page still loads; attach once it has.
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self.page.eval("document.readyState") == "complete":
                    self.page.eval(ATTACH)
                    return
            except cdp.CdpError:
                if time.monotonic() > deadline:
                    raise
            time.sleep(0.2)

    def call(self, command, **args):
        """Returns (ok, value): the result value, or the plain error text."""
        r = self.page.eval(f"window.__parloTest.call({json.dumps(command)}, {json.dumps(json.dumps(args))})")
        return (True, json.loads(r["payload"])) if r["ok"] else (False, r["payload"])

    def ok(self, command, **args):
        ok, value = self.call(command, **args)
        if not ok:
            raise AssertionError(f"{command} failed: {value}")
        return value

    def take_events(self):
        return self.page.eval("window.__parloTest.events.splice(0)")

    def eval(self, js):
        return self.page.eval(js)
