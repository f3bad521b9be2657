import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sampleUser } from '../../src/preview/sampleData';
import type { OverlayState, OverlayUser } from '../../src/bridge/types';
import { calls, classesOf, commandNames, emit, nativeMenuShown, openPage, startHarness, withFake, type Harness } from './harness';
import { DEFAULT_VIEW_OPTIONS, type ViewOptions } from '../../src/bridge/types';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const channel = { id: 'c1', name: 'Squad' };
const members = [
  sampleUser('101', 'Ana', { speaking: true }),
  sampleUser('102', 'Ben', { self_muted: true }),
  sampleUser('103', '', { username: 'cid_user', server_muted: true, self_deafened: true }),
  sampleUser('104', 'Dee', { server_deafened: true }),
];
const connected = (users = members): Partial<OverlayState> => ({ status: 'connected', message: null, channel, users, me_id: '104' });

describe('overlay members', () => {
  it('draws rows with speaking rings, mute and deafen marks, and join/leave highlights', async () => {
    const page = await openPage(h, { scenario: { overlay: connected() } });
    await page.waitForSelector('.user-row');
    expect(await page.title()).toBe('Parlo');
    expect(await page.evaluate(() => document.documentElement.classList.contains('settings-window'))).toBe(false);
    expect(await page.textContent('.channel-name')).toBe('Squad');
    expect(await page.getAttribute('.channel-dot', 'data-status')).toBe('connected');
    expect(await page.locator('.user-row .name').allTextContents()).toEqual(['Ana', 'Ben', 'cid_user', 'Dee']);

    const row = (n: number) => `.user-row:nth-child(${n})`;
    expect(await classesOf(page, row(1))).toEqual(['has-menu', 'speaking', 'user-row']);
    expect(await classesOf(page, `${row(1)} .avatar-wrap`)).toEqual(['avatar-wrap', 'speaking']);
    expect(await page.locator(`${row(1)} .badge`).count()).toBe(0);

    // Self-muted: one badge (microphone), one pill icon, dim pill.
    expect(await page.locator(`${row(2)} .badge title`).allTextContents()).toEqual(['Muted']);
    expect(await page.locator(`${row(2)} .status-icons title`).allTextContents()).toEqual(['Muted']);
    expect(await classesOf(page, `${row(2)} .name-pill`)).toEqual(['dim', 'name-pill']);

    // Server-muted and self-deafened: headphones on the badge, both icons in the pill.
    expect(await page.locator(`${row(3)} .badge title`).allTextContents()).toEqual(['Deafened']);
    expect(await page.locator(`${row(3)} .status-icons title`).allTextContents()).toEqual(['Server muted', 'Deafened']);
    expect(await classesOf(page, `${row(3)} .status-icons svg:first-child`)).toEqual(['danger', 'ic', 'icon']);
    expect(await page.getAttribute(`${row(3)} .name`, 'title')).toBe('cid_user');

    expect(await page.locator(`${row(4)} .status-icons title`).allTextContents()).toEqual(['Server deafened']);

    // Ben leaves and Eve joins after Ana.
    await emit(page, 'overlay-state', {
      ...connected([members[0], sampleUser('105', 'Eve'), members[2], members[3]]),
    });
    expect(await page.locator('.user-row .name').allTextContents()).toEqual(['Ana', 'Eve', 'Ben', 'cid_user', 'Dee']);
    expect(await classesOf(page, row(2))).toEqual(['has-menu', 'is-joined', 'user-row']);
    expect(await classesOf(page, `${row(2)} .name-pill`)).toEqual(['joined', 'name-pill']);
    expect(await classesOf(page, row(3))).toEqual(['has-menu', 'is-leaving', 'user-row']);
    expect(await classesOf(page, `${row(3)} .name-pill`)).toEqual(['dim', 'leaving', 'name-pill']);
    await page.close();
  });

  // A speaking mark alone is drawn straight onto its row; any other change
  // draws the row again from its data. Whatever comes in which order, the
  // ring a person sees follows the newest mark.
  it('keeps the ring true to the newest mark through speaking marks alone and other changes', async () => {
    const page = await openPage(h, { scenario: { overlay: connected() }, reducedMotion: true });
    await page.waitForSelector('.user-row:nth-child(4) .avatar');
    const ben = (patch: Partial<OverlayUser>) => ({ ...members[1], self_muted: false, ...patch });
    const steps: [string, OverlayUser[], boolean][] = [
      ['Ben speaks', [members[0], ben({ speaking: true }), members[2], members[3]], true],
      ['Ben mutes while speaking', [members[0], ben({ speaking: true, self_muted: true }), members[2], members[3]], true],
      ['Ben stops, still muted', [members[0], ben({ self_muted: true }), members[2], members[3]], false],
      ['Ben unmutes', [members[0], ben({}), members[2], members[3]], false],
      ['Ben speaks again', [members[0], ben({ speaking: true }), members[2], members[3]], true],
      ['Eve joins while Ben speaks', [members[0], ben({ speaking: true }), members[2], members[3], sampleUser('105', 'Eve')], true],
      ['Ben stops', [members[0], ben({}), members[2], members[3], sampleUser('105', 'Eve')], false],
      ['Ben speaks with Ana', [{ ...members[0], speaking: true }, ben({ speaking: true }), members[2], members[3], sampleUser('105', 'Eve')], true],
    ];
    const benRow = '.user-row[data-user-id="102"]';
    for (const [what, users, ringed] of steps) {
      await emit(page, 'overlay-state', connected(users));
      const want = ringed ? ['speaking'] : [];
      expect((await classesOf(page, benRow)).filter((c) => c === 'speaking'), what).toEqual(want);
      expect((await classesOf(page, `${benRow} .avatar-wrap`)).filter((c) => c === 'speaking'), what).toEqual(want);
      const ring = await accentPixels(page, await page.locator(`${benRow} .avatar-wrap`).screenshot());
      if (ringed) expect(ring, what).toBeGreaterThan(50);
      else expect(ring, what).toBe(0);
    }
    await page.close();
  });

  it('fades a leaving member out after a minute and removes it', async () => {
    const page = await openPage(h, { scenario: { overlay: connected() }, clock: true });
    await page.waitForSelector('.user-row');
    await emit(page, 'overlay-state', connected(members.slice(0, 1)));
    await page.clock.runFor(60_000);
    expect(await classesOf(page, '.user-row:nth-child(2)')).toContain('is-leaving-out');
    await page.clock.runFor(320);
    expect(await page.locator('.user-row .name').allTextContents()).toEqual(['Ana']);
    await page.close();
  });

  // Images that finished loading without a picture: the browser's broken-image icon.
  const brokenImages = (page: import('playwright-core').Page) =>
    page.locator('img').evaluateAll((imgs) => imgs.filter((i) => (i as HTMLImageElement).complete && (i as HTMLImageElement).naturalWidth === 0).length);

  it('replaces a broken avatar once with the default avatar 0', async () => {
    const page = await openPage(h, {
      scenario: { overlay: connected([sampleUser('106', 'Fay', { avatar: 'abc123' })]) },
      failAvatars: ['/avatars/106/'],
    });
    const img = page.locator('.avatar');
    await expect.poll(() => img.getAttribute('src')).toBe('https://cdn.discordapp.com/embed/avatars/0.png');
    await expect.poll(() => img.evaluate((i) => (i as HTMLImageElement).naturalWidth)).toBeGreaterThan(0);
    await page.close();
  });

  it('draws a letter when the default avatar fails too, and tries a changed avatar again', async () => {
    const fay = (avatar: string) => sampleUser('106', 'fay', { avatar });
    const page = await openPage(h, {
      scenario: { overlay: connected([fay('abc123'), sampleUser('4194304', 'Åsa')]) },
      failAvatars: ['/avatars/106/abc123', '/embed/avatars/'],
    });
    const placeholders = () =>
      page.locator('.user-row .avatar-placeholder').evaluateAll((els) => els.map((e) => [e.textContent, getComputedStyle(e).backgroundColor]));
    await expect.poll(placeholders).toHaveLength(2);
    const [[fayLetter, fayColour], [asaLetter, asaColour]] = await placeholders();
    expect([fayLetter, asaLetter]).toEqual(['F', 'Å']);
    expect(fayColour).not.toBe(asaColour);
    expect(await brokenImages(page)).toBe(0);
    // The card shows the same drawing.
    await page.click('.user-row:nth-child(1) .name-pill', { button: 'right' });
    expect(await page.locator('.user-menu-header .avatar-placeholder').evaluate((e) => [e.textContent, getComputedStyle(e).backgroundColor])).toEqual([
      'F',
      fayColour,
    ]);
    await page.keyboard.press('Escape');

    // A new avatar is tried again, and so is the old one when it comes back.
    await emit(page, 'overlay-state', connected([fay('def456'), sampleUser('4194304', 'Åsa')]));
    const fayImg = page.locator('.user-row:nth-child(1) img.avatar');
    await expect.poll(() => fayImg.getAttribute('src')).toBe('https://cdn.discordapp.com/avatars/106/def456.webp?size=128');
    await expect.poll(() => fayImg.evaluate((i) => (i as HTMLImageElement).naturalWidth)).toBeGreaterThan(0);
    await emit(page, 'overlay-state', connected([fay('abc123'), sampleUser('4194304', 'Åsa')]));
    await expect.poll(placeholders).toHaveLength(2);
    expect(await brokenImages(page)).toBe(0);
    await page.close();
  });
});

describe('overlay toolbar', () => {
  it('calls the commands of its buttons and follows the returned settings', async () => {
    const page = await openPage(h, { scenario: { overlay: connected() }, clock: true });
    await page.waitForSelector('.user-row');
    const pin = page.locator('.icon-btn').nth(0);
    expect(await pin.getAttribute('title')).toBe('Pin the window in place');
    await pin.click();
    expect(await classesOf(page, '.overlay')).toEqual(['is-pinned', 'overlay']);
    expect(await pin.getAttribute('title')).toBe('Unpin so you can move the window');
    expect(await classesOf(page, '.icon-btn:nth-child(1)')).toEqual(['active', 'icon-btn']);

    const align = page.locator('.icon-btn').nth(2);
    expect(await align.getAttribute('title')).toBe('Align the list to the right');
    await align.click();
    expect(await classesOf(page, '.overlay')).toContain('is-align-right');
    expect(await align.getAttribute('title')).toBe('Align the list to the left');

    await page.click('.icon-btn[title="Settings"]');

    await page.click('.icon-btn[title="Click-through: mouse clicks pass through the overlay"]');
    expect(await page.locator('.toolbar-actions').count()).toBe(0);
    expect(await page.getAttribute('.clickthrough-badge', 'title')).toBe(
      'Click-through is on. Left-click and right-click at the same time over the overlay to turn it off.',
    );
    expect(await page.locator('.user-row.has-menu').count()).toBe(0);
    expect(await page.textContent('.toast')).toBe('Click-through ON');

    expect(await calls(page)).toEqual(
      expect.arrayContaining([
        { command: 'set_pinned', args: { value: true } },
        { command: 'set_alignment', args: { value: 'right' } },
        { command: 'open_settings', args: {} },
        { command: 'set_click_through', args: { value: true } },
      ]),
    );

    // The toast lasts 1,800 ms, and a new one restarts the time.
    await page.clock.runFor(1_000);
    await emit(page, 'click-through-toast', false);
    expect(await page.textContent('.toast')).toBe('Click-through OFF');
    await page.clock.runFor(1_000);
    expect(await page.locator('.toast').count()).toBe(1);
    await page.clock.runFor(800);
    expect(await page.locator('.toast').count()).toBe(0);
    await page.close();
  });

  it('starts a window drag only from the bare toolbar while unpinned', async () => {
    const page = await openPage(h, { scenario: { overlay: connected() } });
    await page.waitForSelector('.user-row');
    const drags = async () => (await calls(page, 'window_start_dragging')).length;
    const box = (await page.locator('.toolbar-title').boundingBox())!;
    // The title block's own background: right of the channel name.
    await page.mouse.move(box.x + box.width - 4, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    expect(await drags()).toBe(1);
    await page.locator('.channel-name').dispatchEvent('mousedown', { button: 0 });
    await page.locator('.icon-btn').nth(1).dispatchEvent('mousedown', { button: 0 });
    expect(await drags()).toBe(1);
    await page.locator('.toolbar').dispatchEvent('mousedown', { button: 2 });
    expect(await drags()).toBe(1);
    await page.locator('.icon-btn').nth(0).click(); // pin
    await page.locator('.toolbar').dispatchEvent('mousedown', { button: 0 });
    expect(await drags()).toBe(1);
    await page.close();
  });

  it('applies the opacity to the toolbar, avatars, pills and empty panel', async () => {
    const page = await openPage(h, { scenario: { overlay: connected(), settings: { opacity: 20 } } });
    await page.waitForSelector('.user-row');
    const opacity = (sel: string) => page.locator(sel).first().evaluate((el) => Number(getComputedStyle(el).opacity));
    expect(await opacity('.toolbar')).toBeCloseTo(0.2, 3);
    expect(await opacity('.avatar-wrap')).toBeCloseTo(0.2, 3);
    expect(await opacity('.name-pill')).toBeCloseTo(0.2, 3);
    await page.locator('.icon-btn').nth(0).click();
    expect(await opacity('.toolbar')).toBeCloseTo(0.184, 3);
    await withFake(page, (fake) => fake.invoke('set_keep_names_visible', { value: true }));
    await withFake(page, (fake) => fake.invoke('set_click_through', { value: true }));
    expect(await opacity('.toolbar')).toBeCloseTo(0.156, 3);
    await expect.poll(() => opacity('.name-pill')).toBe(1); // after the pill's short transition
    await emit(page, 'overlay-state', { status: 'idle', message: null, channel: null, users: [], me_id: null });
    expect(await opacity('.empty')).toBeCloseTo(0.2, 3);
    await page.close();
  });

  it('suppresses the native context menu everywhere on the overlay', async () => {
    const page = await openPage(h, { scenario: { overlay: connected() } });
    await page.waitForSelector('.user-row');
    for (const sel of ['.toolbar', '.user-list', '.icon-btn']) {
      await page.click(sel, { button: 'right' });
      expect(await nativeMenuShown(page)).toBe(false);
    }
    await page.close();
  });
});

describe('overlay empty state', () => {
  it('without settings shows the idle text and Open Settings, unpinned and opaque', async () => {
    const page = await openPage(h, { scenario: { settings: null, overlay: { status: 'idle', channel: null, users: [] } } });
    const warnings: string[] = [];
    page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
    await page.reload();
    await page.waitForSelector('.empty');
    expect(await page.textContent('.empty p')).toBe('Keep the Discord desktop app running, then click Connect to Discord.');
    expect(await page.textContent('.channel-name')).toBe('Parlo');
    expect(await classesOf(page, '.overlay')).toEqual(['overlay']);
    expect(await page.locator('.overlay').evaluate((el) => el.style.getPropertyValue('--overlay-opacity'))).toBe('1');
    expect(warnings.some((w) => w.startsWith('failed to load overlay state'))).toBe(true);
    // pin-changed without settings has no effect
    await emit(page, 'pin-changed', true);
    expect(await classesOf(page, '.overlay')).toEqual(['overlay']);
    await page.click('.text-btn:has-text("Open Settings")');
    expect(await commandNames(page)).toContain('open_settings');
    await page.close();
  });

  it('with credentials offers Connect to Discord while idle and shows the host message', async () => {
    const page = await openPage(h, { scenario: { overlay: { status: 'error', channel: null, users: [] } } });
    await page.click('.connect-big.overlay-connect');
    expect(await calls(page, 'connect_discord')).toHaveLength(1);
    // the fake host answers connect with status "connecting": no button then
    expect(await page.textContent('.empty p')).toBe('Connecting to Discord…');
    expect(await page.locator('.empty button').count()).toBe(0);
    await emit(page, 'overlay-state', {
      status: 'waiting-discord',
      message: 'Discord is not running.',
      channel: null,
      users: [],
      me_id: null,
    });
    expect(await page.textContent('.empty p')).toBe('Discord is not running.');
    expect(await page.locator('.connect-big').count()).toBe(1);
    await page.close();
  });
});

describe('overlay style', () => {
  const longName = 'An extraordinarily long voice channel name that never fits';
  const style = (page: import('playwright-core').Page, sel: string, prop: string) =>
    page.locator(sel).first().evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), prop);

  it('cuts long names with an ellipsis instead of widening the toolbar or pill', async () => {
    const page = await openPage(h, {
      scenario: { overlay: { ...connected([sampleUser('107', longName)]), channel: { id: 'c1', name: longName } } },
    });
    await page.waitForSelector('.user-row');
    for (const sel of ['.channel-name', '.name']) {
      const [scroll, client] = await page.locator(sel).evaluate((el) => [el.scrollWidth, el.clientWidth]);
      expect(scroll).toBeGreaterThan(client);
      expect(await style(page, sel, 'text-overflow')).toBe('ellipsis');
    }
    const toolbar = (await page.locator('.toolbar').boundingBox())!;
    expect(toolbar.x + toolbar.width).toBeLessThanOrEqual(320 - 8);
    const pill = (await page.locator('.name-pill').boundingBox())!;
    expect(pill.x + pill.width).toBeLessThanOrEqual(320);
    await page.close();
  });

  // Reduced motion asked for by nobody, by the browser, by the user's
  // option or by the desktop (through the host): the same look each time.
  const WISHES: ReadonlyArray<readonly [string, boolean, Partial<ViewOptions>, boolean]> = [
    ['nobody', false, {}, false],
    ['the browser', true, {}, true],
    ['the option', false, { reduce_motion: true }, true],
    ['the desktop', false, { desktop_reduce_motion: true }, true],
  ];
  it.each(WISHES)('reduced motion asked by %s: no nudge, sheen, card or row animation; the rows still fade', async (_, browser, wish, reduced) => {
    const page = await openPage(h, { scenario: { overlay: connected(), viewOptions: wish }, reducedMotion: browser });
    await page.waitForSelector('.user-row');
    expect(await page.evaluate(() => document.documentElement.classList.contains('reduce-motion'))).toBe(reduced);
    await page.hover('.user-row:nth-child(1) .name-pill');
    expect((await style(page, '.overlay', '--name-nudge')).trim()).toBe(reduced ? '0px' : '3px');
    const sheenName = await page
      .locator('.user-row:nth-child(1) .name-pill')
      .evaluate((el) => getComputedStyle(el, '::after').animationName);
    expect(sheenName).toBe(reduced ? 'none' : 'name-sheen');
    expect(await style(page, '.user-row', 'transition-duration')).toBe('0.28s');
    await page.click('.user-row:nth-child(2) .name-pill', { button: 'right' });
    expect(await style(page, '.user-menu', 'animation-name')).toBe(reduced ? 'none' : 'user-menu-in');
    await page.keyboard.press('Escape');

    // Only speaking: rows come and go at once, without their slide.
    await emit(page, 'view-options-changed', { ...DEFAULT_VIEW_OPTIONS, ...wish, only_speaking: true });
    await page.waitForSelector('.overlay.only-speaking');
    expect(await style(page, '.user-row', 'transition-duration')).toBe(reduced ? '0s' : '0.28s, 0.2s, 0.2s, 0.2s');
    expect(await style(page, '.user-row.is-quiet', 'transition-duration')).toBe(reduced ? '0s' : '0.28s, 0.2s, 0.2s, 0.2s, 0s');
    await page.close();
  });
});

// The RGBA bytes of a PNG picture, decoded by the page.
function decoded(page: import('playwright-core').Page, png: Buffer): Promise<number[]> {
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    return Array.from(ctx.getImageData(0, 0, img.width, img.height).data);
  }, png.toString('base64'));
}

// How many pixels of a PNG picture have the speaking ring's colour (#23a55a, the accent, within a little of it).
async function accentPixels(page: import('playwright-core').Page, png: Buffer): Promise<number> {
  const px = await decoded(page, png);
  let n = 0;
  for (let i = 0; i < px.length; i += 4) if (Math.abs(px[i] - 0x23) + Math.abs(px[i + 1] - 0xa5) + Math.abs(px[i + 2] - 0x5a) < 24) n++;
  return n;
}

// How many pixels of two PNG pictures of one size differ.
async function differingPixels(page: import('playwright-core').Page, a: Buffer, b: Buffer): Promise<number> {
  const [pa, pb] = [await decoded(page, a), await decoded(page, b)];
  if (pa.length !== pb.length) return -1;
  // Colours only: the transparent page's edges differ in their alpha from one picture to the next.
  let n = 0;
  for (let i = 0; i < pa.length; i += 4) if (pa[i] !== pb[i] || pa[i + 1] !== pb[i + 1] || pa[i + 2] !== pb[i + 2]) n++;
  return n;
}

describe('names from outside', () => {
  // A name of one letter and 5,000 combining accents piles its marks far
  // above and below its line: each name is drawn only inside its own box.
  it('a name stacked with combining marks draws nothing over other rows', async () => {
    const tall = 'Z' + '\u0301\u0316'.repeat(2500);
    // The tall name is the first of 30 rows, and the list is scrolled to its end.
    const users = (first: string) =>
      [first, ...Array.from({ length: 29 }, (_, i) => `Member ${String(i + 10)}`)].map((name, i) => sampleUser(String(201 + i), name));
    const page = await openPage(h, { scenario: { overlay: connected(users('Aaa')) }, reducedMotion: true });
    await page.waitForSelector('.user-row:nth-child(30) .avatar');
    await page.evaluate(() => document.querySelector('.user-list')!.scrollTo(0, 1e6));
    // The rows in view, as pixels.
    const rows = [22, 24, 26, 28, 30];
    const others = async () => {
      const shots: Buffer[] = [];
      for (const n of rows) shots.push(await page.locator(`.user-row:nth-child(${n})`).screenshot());
      return shots;
    };
    const plain = await others();

    await emit(page, 'overlay-state', connected(users(tall)));
    await page.waitForFunction((n) => document.querySelector('.user-row:nth-child(1) .name')?.textContent?.length === n, tall.length);
    const stacked = await others();
    for (let i = 0; i < rows.length; i++) expect(await differingPixels(page, plain[i], stacked[i]), `row ${rows[i]}`).toBe(0);

    // The row itself keeps its height.
    const box = await page.locator('.user-row:nth-child(1)').boundingBox();
    expect(box?.height).toBeLessThan(60);
    await page.close();
  });

  // With no picture, the drawn letter of such a name stays inside its disc.
  it('a letter stacked with combining marks draws nothing outside its disc', async () => {
    const tall = 'Z' + '\u0301\u0316'.repeat(2500);
    const users = (middle: string) => ['Aaa', middle, 'Ccc'].map((name, i) => sampleUser(String(201 + i), name));
    const page = await openPage(h, {
      scenario: { overlay: connected(users('Bbb')) },
      failAvatars: ['/avatars/', '/embed/avatars/'],
      reducedMotion: true,
    });
    await page.waitForSelector('.user-row:nth-child(3) .avatar-placeholder');
    const around = async () => [
      await page.locator('.user-row:nth-child(1)').screenshot(),
      await page.locator('.user-row:nth-child(3)').screenshot(),
    ];
    const plain = await around();

    await emit(page, 'overlay-state', connected(users(tall)));
    const letter = page.locator('.user-row:nth-child(2) .avatar-placeholder');
    await expect.poll(() => letter.textContent()).not.toBe('B');
    expect(Array.from((await letter.textContent()) ?? '').length).toBeLessThanOrEqual(8);
    const stacked = await around();
    for (let i = 0; i < plain.length; i++) expect(await differingPixels(page, plain[i], stacked[i]), `row ${i === 0 ? 1 : 3}`).toBe(0);
    await page.close();
  });
});

describe('avatar addresses', () => {
  it('asks for the animated picture of an "a_" hash, in the row and in the card', async () => {
    const page = await openPage(h, { scenario: { overlay: connected([sampleUser('107', 'Gil', { avatar: 'a_5e6f' })]) } });
    const animated = 'https://cdn.discordapp.com/avatars/107/a_5e6f.webp?size=128&animated=true';
    await expect.poll(() => page.locator('.user-row img.avatar').getAttribute('src')).toBe(animated);
    await page.click('.user-row .name-pill', { button: 'right' });
    expect(await page.locator('.user-menu-header img').getAttribute('src')).toBe(animated);
    await page.close();
  });
});
