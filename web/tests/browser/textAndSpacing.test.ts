// What a reader sees of texts and spacing: the quiet note when the user hides
// their own row while alone, the leaving fade kept under reduced motion, the
// big Connect button's space above it, a copy button that keeps its width,
// the configuration path broken only after its separators, and the start-up
// option's label before settings arrive.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sampleUser } from '../../src/preview/sampleData';
import { emit, openPage, startHarness, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const channel = { id: 'c1', name: 'Squad' };
const me = sampleUser('104', 'Me');

describe('overlay', () => {
  it('hide me while alone shows the channel with a quiet note, not the join hint', async () => {
    const page = await openPage(h, {
      scenario: { overlay: { status: 'connected', message: null, channel, users: [me], me_id: '104' }, viewOptions: { hide_me: true } },
    });
    await page.waitForSelector('.empty.alone');
    expect(await page.textContent('.channel-name')).toBe('Squad');
    expect(await page.textContent('.empty')).toBe('Nobody else is here yet.');
    expect(await page.locator('.user-row').count()).toBe(0);
    // Someone joins: their row, no note.
    await emit(page, 'overlay-state', { status: 'connected', message: null, channel, users: [me, sampleUser('105', 'Eve')], me_id: '104' });
    await page.waitForSelector('.user-row[data-user-id="105"]');
    expect(await page.locator('.empty').count()).toBe(0);
    await page.close();
  });

  it('under reduced motion, from the browser or the option, a leaving row still fades for its last 320 ms, in every layout', async () => {
    const wishes = [{ browser: true }, { browser: false, reduce_motion: true }];
    const layouts = [{}, { only_speaking: true }, { horizontal: true }];
    for (const [{ browser, ...wish }, layout] of wishes.flatMap((w) => layouts.map((l) => [w, l] as const))) {
      const viewOptions = { ...wish, ...layout };
      const users = [sampleUser('101', 'Ana', { speaking: true }), sampleUser('102', 'Ben', { speaking: true })];
      const page = await openPage(h, {
        reducedMotion: browser,
        clock: true,
        scenario: { overlay: { status: 'connected', message: null, channel, users, me_id: null }, viewOptions },
      });
      await page.waitForSelector('.user-row');
      await emit(page, 'overlay-state', { status: 'connected', message: null, channel, users: users.slice(0, 1), me_id: null });
      await page.clock.runFor(60_050);
      const row = page.locator('.user-row[data-user-id="102"]');
      expect(await row.getAttribute('class')).toContain('is-leaving-out');
      const fade = await row.evaluate((r) => {
        const s = getComputedStyle(r);
        const i = s.transitionProperty.split(', ').findIndex((p) => p === 'opacity' || p === 'all');
        return i < 0 ? '0s' : s.transitionDuration.split(', ')[i];
      });
      expect(fade, JSON.stringify(viewOptions)).toBe('0.28s');
      expect(await page.evaluate(() => document.documentElement.classList.contains('reduce-motion'))).toBe(true);
      await page.close();
    }
  });
});

describe('settings', () => {
  it('the big Connect button has 8 px above it', async () => {
    const page = await openPage(h, { settingsMode: true });
    await page.waitForSelector('.connect-panel .connect-big');
    expect(await page.$eval('.connect-panel .connect-big', (b) => getComputedStyle(b).marginTop)).toBe('8px');
    await page.close();
  });

  it('Copied keeps the button as wide as Copy and the field where it was', async () => {
    const own = { has_builtin_credentials: false, has_credentials: false, has_token: false, client_id: '', client_secret: '' };
    const page = await openPage(h, { settingsMode: true, scenario: { settings: own } });
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: h.url });
    await page.waitForSelector('.copy-grid');
    const boxes = () =>
      page.$eval('.copy-grid .secret-row', (row) => [row.querySelector('input')!, row.querySelector('button')!].map((e) => e.getBoundingClientRect().toJSON()));
    const before = await boxes();
    await page.locator('.copy-grid button').first().click();
    await expect.poll(() => page.locator('.copy-grid button').first().textContent()).toBe('Copied');
    expect(await boxes()).toEqual(before);
    await page.close();
  });

  it('the configuration path breaks only after a separator, and file names never', async () => {
    const folder = '/home/someone-with-a-long-name/.config/com.tamber.parlo';
    for (const width of [280, 330, 400, 560]) {
      const page = await openPage(h, { settingsMode: true, viewport: { width, height: 900 }, scenario: { configDir: folder } });
      await page.waitForSelector('.path-note code');
      const lines = await page.$$eval('.path-note code', (codes) =>
        codes.map((code) => {
          // The text of each line the element is drawn on.
          const range = document.createRange();
          const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
          const tops = new Map<number, string>();
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            for (let i = 0; i < node.textContent!.length; i += 1) {
              range.setStart(node, i);
              range.setEnd(node, i + 1);
              const top = Math.round(range.getBoundingClientRect().top);
              tops.set(top, (tops.get(top) ?? '') + node.textContent![i]);
            }
          }
          return [...tops.values()];
        }),
      );
      expect(lines[0].join(''), `${width}`).toBe(folder);
      for (const line of lines[0].slice(0, -1)) expect(line, `${width}: ${lines[0].join(' | ')}`).toMatch(/\/$/);
      for (const file of lines.slice(1)) expect(file, `${width}`).toHaveLength(1);
      await page.close();
    }
  });

  it('the start-up option has its own label before the settings arrive', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { settings: null } });
    await page.waitForSelector('.settings h1');
    expect(await page.locator('label.toggle', { hasText: 'Launch at startup' }).count()).toBe(0);
    expect(await page.locator('label.toggle', { hasText: 'Launch at Windows startup' }).count()).toBe(1);
    await page.close();
  });
});
