// The Discord peer written from Discord's documentation (tools/discord-peer),
// run inside the test process beside one program, with a world of three
// channels, and what a scenario reads back from both.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { VOICE_STATE_DISPATCH_EXAMPLE } from '../../../tools/discord-peer/documented.mjs';
import { DiscordPeer, FULL_SCOPES } from '../../../tools/discord-peer/peer.mjs';
import { CERT_DIR } from './parlo.mjs';
import { ROOT } from './sim.mjs';

export { FULL_SCOPES };

const member = (id, name) => ({ id, username: name.toLowerCase().replace(' ', '_'), global_name: name, avatar: null });
// The user and the first member of channel A are the documentation's own
// (READY's user, the voice state of its examples), so what the peer sends of
// them is the documented payload itself.
export const ME = { id: '53908232506183680', username: 'Mason', discriminator: '1337', avatar: null };
const { user: documentedUser, nick, volume } = VOICE_STATE_DISPATCH_EXAMPLE.data;
const DOCUMENTED_MEMBER = { ...documentedUser, nick, volume };
export const CHANNELS = {
  A: { id: '199737254929760257', name: 'General', members: [DOCUMENTED_MEMBER, member('300000000000000002', 'Bruno')] },
  B: { id: '200000000000000002', name: 'Channel B', members: [member('300000000000000003', 'Cleo')] },
  C: { id: '200000000000000003', name: 'Channel C', members: [member('300000000000000004', 'Dara'), member('300000000000000005', 'Emil')] },
};
export const newcomer = member('300000000000000009', 'Newcomer');

// The test certificate authority the program trusts and the token URL's
// certificate signed by it: the simulator makes both on its first start.
export async function ensureCertificates() {
  if (fs.existsSync(path.join(CERT_DIR, 'server.key')) && fs.existsSync(path.join(CERT_DIR, 'server.pem'))) return;
  const sim = spawn(process.execPath, [path.join(ROOT, 'tools/discord-sim/dist/main.js'), '--no-ipc', '--no-ws', '--https-port', '0', '--cert-dir', CERT_DIR], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  await new Promise((ok, bad) => {
    sim.stdout.once('data', () => ok());
    sim.on('exit', (code) => bad(new Error(`the simulator ended (${code}) before making the certificates`)));
  });
  sim.stdin.end();
  await new Promise((ok) => sim.on('exit', ok));
}

// A peer in `sandbox`'s runtime folder as discord-ipc-`index` (`listen`
// false: its token URL only, the socket later), the user in `selected`.
export async function startPeer(sandbox, { index = 0, selected = CHANNELS.A.id, listen = true } = {}) {
  const peer = await DiscordPeer.start({
    ipcDir: sandbox.runtime,
    index,
    listen,
    certDir: CERT_DIR,
    world: { user: ME, channels: Object.values(CHANNELS), selected },
  });
  sandbox.tokenHost = peer.tokenHost;
  return peer;
}

// A token the peer issued, stored as a signed-in user's is.
export function storeIssuedToken(peer, sandbox, scopes = FULL_SCOPES) {
  const token = peer.tokens.issue(scopes);
  sandbox.writeConfig('token.json', {
    access_token: token.access_token,
    refresh_token: token.refresh_token,
    expires_at: Math.floor(Date.now() / 1000) + 86400,
  });
  return token;
}

// What the overlay shows: its status, the text of its empty panel, the
// channel in its title and the rows drawn (those leaving left out).
export async function overlayView(parlo) {
  const o = await parlo.overlayView();
  const drawn = o.rows.filter((r) => r.shown && !r.leaving);
  return {
    status: o.status,
    text: o.panel_text,
    channel: o.title,
    rows: drawn.map((r) => r.id).sort(),
    speaking: drawn.filter((r) => r.speaking).map((r) => r.id).sort(),
  };
}

export const ids = (channel, withMe = true) => [...channel.members.map((m) => m.id), ...(withMe ? [ME.id] : [])].sort();
export const channelEvents = (channel) =>
  ['SPEAKING_START', 'SPEAKING_STOP', 'VOICE_STATE_CREATE', 'VOICE_STATE_DELETE', 'VOICE_STATE_UPDATE'].map((e) => `${e}:${channel.id}`);
