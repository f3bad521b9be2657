// Takes pictures of the pages with the fake host: the overlay (members
// speaking, muted, joined, leaving; the user card; the empty state; each
// layout) and both settings tabs. Usage: node scripts/screenshots.mjs <output folder>
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { launchChromium, routeAvatars, serveDir } from './chromium.mjs';

const out = resolve(process.argv[2] ?? 'screenshots');
await mkdir(out, { recursive: true });

// Something busy behind the transparent overlay, as a game would be.
const BACKDROP = `html { background:
  radial-gradient(circle at 70% 30%, #3d6b8f 0, transparent 45%),
  radial-gradient(circle at 20% 80%, #7a4a2a 0, transparent 50%),
  linear-gradient(160deg, #22313f, #1b1d12 60%, #3a2f1f) !important; }`;

const server = await serveDir();
const browser = await launchChromium();

// Members get avatar pictures: a coloured disc with their initial.
const letters = new Map();
async function giveAvatars(page) {
  const users = await page.evaluate(() => {
    const fake = window.__parloFake;
    const users = fake.overlay.users.map((u) => ({ ...u, avatar: u.avatar ?? `a${u.id.slice(-6)}` }));
    fake.setOverlay({ users });
    return users;
  });
  for (const u of users) letters.set(u.id, (u.display_name || u.username).charAt(0).toUpperCase());
}

async function open(path, scenario, viewport) {
  const page = await browser.newPage({ viewport, deviceScaleFactor: 2 });
  await routeAvatars(page, { letters });
  await page.addInitScript((s) => {
    window.__parloPreview = s;
  }, scenario);
  await page.goto(server.url + path);
  return page;
}

async function shot(page, name, options = {}) {
  await page.evaluate(() => Promise.all([...document.images].map((img) => img.decode().catch(() => undefined))));
  await page.waitForTimeout(400);
  const file = resolve(out, name);
  await page.screenshot({ path: file, ...options });
  console.log(`wrote ${file}`);
}

try {
  const overlaySize = { width: 320, height: 480 };

  // Members speaking, muted and deafened; then Ben leaves and Eve joins.
  let page = await open('/index.html', {}, overlaySize);
  await page.addStyleTag({ content: BACKDROP });
  await page.waitForSelector('.user-row');
  await giveAvatars(page);
  letters.set('300000000000000001', 'E');
  await page.evaluate(() => {
    const fake = window.__parloFake;
    const users = fake.overlay.users.filter((u) => u.display_name !== 'Ben');
    users.splice(1, 0, {
      ...users[0],
      id: '300000000000000001',
      username: 'eve',
      display_name: 'Eve',
      avatar: 'a000001',
      speaking: false,
    });
    fake.setOverlay({ users });
  });
  await shot(page, 'overlay-members.png');

  // The user card with its volume slider open.
  await page.click('.user-row:nth-child(4) .name-pill', { button: 'right' });
  await page.click('.user-menu-item:has-text("Volume")');
  await page.mouse.move(5, 470);
  await shot(page, 'overlay-user-card.png');
  await page.close();

  // Right-aligned, faded, keep names, and the click-through toast.
  page = await open(
    '/index.html',
    { settings: { alignment: 'right', opacity: 55, keep_names_visible: true } },
    overlaySize,
  );
  await page.addStyleTag({ content: BACKDROP });
  await page.waitForSelector('.user-row');
  await giveAvatars(page);
  await page.click('button[title^="Click-through"]');
  await shot(page, 'overlay-right-click-through.png');
  await page.close();

  // Not connected yet: the empty panel with its button.
  page = await open('/index.html', { overlay: { status: 'idle', channel: null, users: [] } }, overlaySize);
  await page.addStyleTag({ content: BACKDROP });
  await page.waitForSelector('.empty');
  await shot(page, 'overlay-idle.png');
  await page.close();

  // The layouts: only the speakers (Ana and Dana; the silent rows have faded),
  // a horizontal strip on each side, the smallest and largest rows, and the
  // list without the user's own row.
  const layouts = [
    ['overlay-layout-only-speaking.png', { only_speaking: true }, {}, overlaySize],
    ['overlay-layout-horizontal.png', { horizontal: true }, {}, { width: 560, height: 150 }],
    ['overlay-layout-horizontal-right.png', { horizontal: true, size: 75 }, { alignment: 'right' }, { width: 420, height: 112 }],
    ['overlay-layout-size-75.png', { size: 75 }, {}, { width: 240, height: 360 }],
    ['overlay-layout-size-150-hide-me.png', { size: 150, hide_me: true }, {}, { width: 480, height: 720 }],
  ];
  for (const [name, viewOptions, settings, size] of layouts) {
    page = await open('/index.html', { viewOptions, settings }, size);
    await page.addStyleTag({ content: BACKDROP });
    await page.waitForSelector('.user-row');
    await giveAvatars(page);
    // Past the delay after which silent rows fade out.
    if (viewOptions.only_speaking) await page.waitForTimeout(2500);
    await shot(page, name);
    await page.close();
  }

  // Names as people write them: right-to-left, too long for the pill (cut,
  // with the whole name as tooltip), and the strip with eight members.
  const member = (id, name, extra = {}) => ({
    id, username: name.toLowerCase().replace(/\s/g, ''), display_name: name, avatar: null, discriminator: '0',
    speaking: false, self_muted: false, self_deafened: false, server_muted: false, server_deafened: false,
    bot: false, volume: 100, ...extra,
  });
  const names = [
    member('200000000000000001', 'محمد عبد الرحمن', { speaking: true }),
    member('200000000000000002', 'Bartholomew Longname-Fitzgerald the Third'),
    member('200000000000000003', 'שרה כהן', { self_muted: true }),
    member('200000000000000004', 'Ana'),
  ];
  const players = Array.from({ length: 8 }, (_, i) => member(`2100000000000000${10 + i}`, `Player ${i + 1}`, { speaking: i === 2 }));
  const textStates = [
    ['overlay-names-rtl-long.png', { users: names, channel: { id: 'c9', name: 'غرفة الألعاب الكبيرة جداً للأصدقاء' } }, {}, {}, overlaySize],
    ['overlay-names-rtl-long-right.png', { users: names }, {}, { alignment: 'right' }, overlaySize],
    ['overlay-strip-eight.png', { users: players }, { horizontal: true }, {}, { width: 640, height: 150 }],
    ['overlay-strip-eight-right.png', { users: players }, { horizontal: true }, { alignment: 'right' }, { width: 640, height: 150 }],
    ['overlay-hide-me-alone.png', { users: [member('200000000000000009', 'Me')], me_id: '200000000000000009' }, { hide_me: true }, {}, overlaySize],
    ['overlay-only-speaking-right-wide.png', { users: players.slice(0, 4) }, { only_speaking: true }, { alignment: 'right' }, { width: 560, height: 300 }],
  ];
  for (const [name, overlay, viewOptions, settings, size] of textStates) {
    page = await open('/index.html', { overlay: { status: 'connected', channel: { id: 'c8', name: 'Squad' }, me_id: null, ...overlay }, viewOptions, settings }, size);
    await page.addStyleTag({ content: BACKDROP });
    await page.waitForSelector('.user-row, .empty', { state: 'attached' });
    if (viewOptions.only_speaking) await page.waitForTimeout(2500);
    await shot(page, name);
    await page.close();
  }

  const settingsSize = { width: 560, height: 900 };
  page = await open('/index.html#settings', { settings: { client_secret: 'stored-secret' } }, settingsSize);
  await page.waitForSelector('.settings-form');
  await shot(page, 'settings-general.png', { fullPage: true });

  await page.click('[role=tab]:has-text("Join History")');
  await page.waitForSelector('.join-history-row');
  await shot(page, 'settings-join-history.png', { fullPage: true });
  await page.close();

  page = await open(
    '/index.html#settings',
    { settings: { has_builtin_credentials: false, has_credentials: false, has_token: false }, overlay: { status: 'idle', channel: null, users: [] } },
    settingsSize,
  );
  await page.waitForSelector('.settings-form');
  await shot(page, 'settings-own-credentials.png', { fullPage: true });
  await page.close();
} finally {
  await browser.close();
  await server.close();
}
