// A new user's first connection: approval in "Discord", the code traded for a
// token over HTTPS (certificate checked against the simulator's own CA), the
// token stored owner-only; the next start connects with it without asking.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Sim, members } from './lib/sim.mjs';
import { CERT_DIR, Parlo, Sandbox, startDisplay } from './lib/parlo.mjs';

let display;
let sandbox;
let sim;
let parlo;

before(async () => {
  display = await startDisplay();
  sandbox = new Sandbox();
  sim = await Sim.start({
    ipcDir: sandbox.runtime,
    args: ['--https-port', '0', '--cert-dir', CERT_DIR, '--authorize-delay-ms=1500'],
  });
  sandbox.tokenHost = `localhost:${sim.ready.https_port}`;
  await sim.command('channel', { channel_id: '710', name: 'Welcome', members: members(3), select: true });
});

after(async () => {
  await parlo?.stop();
  await sim?.stop();
  await display?.stop();
  sandbox?.remove();
});

test('first connection asks for approval and stores the token; the second start does not ask', async () => {
  parlo = await Parlo.start({ sandbox, display: display.display });
  // No token yet: nothing connects until the user asks.
  await parlo.waitFor(({ overlay }) => overlay.visible && overlay.parts.connect_button, { what: 'the Connect button' });
  await parlo.clickOverlay('connect_button');

  const authorize = await sim.waitEvent((e) => e.type === 'authorize', 20000);
  assert.deepEqual(authorize.scopes, ['rpc', 'rpc.voice.read', 'rpc.voice.write', 'identify'], 'volume changes need rpc.voice.write');
  await parlo.waitStatus('authorizing', 5000);
  const code = await sim.waitEvent((e) => e.type === 'code_issued', 5000);

  // The built-in application trades the code at the sign-in service.
  const exchange = await sim.waitEvent((e) => e.type === 'http', 15000);
  assert.equal(exchange.route, 'signin');
  assert.equal(exchange.path, '/overlay/token.php');
  const fields = Object.fromEntries(exchange.fields);
  assert.equal(fields.grant_type, 'authorization_code');
  assert.equal(fields.code, code.code);
  assert.equal(exchange.status, 200);
  const issued = typeof exchange.response === 'string' ? JSON.parse(exchange.response) : exchange.response;

  const auth = await sim.waitEvent((e) => e.type === 'authenticate', 10000);
  assert.equal(auth.access_token, issued.access_token);
  assert.equal(auth.accepted, true);
  await parlo.waitStatus('connected');
  await parlo.waitFor(({ overlay }) => overlay.rows.filter((r) => r.shown).length === 4, { what: 'the channel members' });

  const token = sandbox.readConfig('token.json');
  assert.equal(token.access_token, issued.access_token);
  assert.equal(token.refresh_token, issued.refresh_token);
  assert.equal(sandbox.configMode('token.json'), 0o600);

  await parlo.stop();
  sim.clearEvents();
  parlo = await Parlo.start({ sandbox, display: display.display });
  await parlo.waitStatus('connected');
  const again = await sim.waitEvent((e) => e.type === 'authenticate', 5000);
  assert.equal(again.access_token, issued.access_token);
  assert.equal(again.accepted, true);
  assert.equal(sim.events.filter((e) => e.type === 'authorize' || e.type === 'http').length, 0, 'no approval, no exchange');
});
