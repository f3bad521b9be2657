// The end every desktop test file shares: after the file the program and the
// display stop, and when a test failed the end of the program's output and
// its log are printed before the sandbox is removed.
import { after, afterEach } from 'node:test';

// `get` returns what stands at the end: { parlo, desktop, sandbox, output }
// (output defaults to the program's own).
export function stopAfterTests(get) {
  let failed = false;
  afterEach((t) => {
    failed ||= !t.passed;
  });
  after(async () => {
    const { parlo, desktop, sandbox, output } = get();
    await parlo?.stop();
    await desktop?.stop();
    if (failed) console.error(`program output:\n${(output ?? parlo?.output ?? '').slice(-4000)}\nlog:\n${sandbox?.log()}`);
    sandbox?.remove();
  });
}
