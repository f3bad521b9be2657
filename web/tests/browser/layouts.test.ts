import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { sampleUser } from '../../src/preview/sampleData';
import { DEFAULT_VIEW_OPTIONS, type OverlayState, type OverlayUser, type ViewOptions } from '../../src/bridge/types';
import { calls, classesOf, emit, openPage, startHarness, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const channel = { id: 'c1', name: 'Squad' };
const crew = (speaking: string[] = []) =>
  ['Ana', 'Ben', 'Cid', 'Dee'].map((name, i) => sampleUser(String(101 + i), name, { speaking: speaking.includes(name) }));
const connected = (users: OverlayUser[]): Partial<OverlayState> => ({ status: 'connected', message: null, channel, users, me_id: '104' });

// What the eye sees of each row: shown (laid out and not faded) or not.
const shownNames = (page: Page) =>
  page.$$eval('.user-row', (rows) =>
    rows
      .filter((r) => {
        const style = getComputedStyle(r);
        return style.visibility !== 'hidden' && Number(style.opacity) > 0 && r.getBoundingClientRect().height > 0;
      })
      .map((r) => r.querySelector('.name')!.textContent),
  );

const open = (view: Partial<ViewOptions>, users = crew(), extra = {}) =>
  openPage(h, { scenario: { overlay: connected(users), viewOptions: view }, reducedMotion: true, ...extra });

describe('overlay layouts', () => {
  it('the usual layout shows every row, vertically, at full size', async () => {
    const page = await open({});
    await page.waitForSelector('.user-row');
    expect(await shownNames(page)).toEqual(['Ana', 'Ben', 'Cid', 'Dee']);
    expect(await classesOf(page, '.overlay')).toEqual(['overlay']);
    const [a, b] = await page.$$eval('.user-row', (rows) => rows.slice(0, 2).map((r) => r.getBoundingClientRect().toJSON()));
    expect(b.top).toBeGreaterThan(a.top);
    expect(b.left).toBe(a.left);
    await page.close();
  });

  it('only speaking hides exactly the silent rows, 1.5 s after they stop, and brings them back', async () => {
    const page = await open({ only_speaking: true }, crew(['Ana']), { clock: true });
    await page.waitForSelector('.user-row');
    await page.clock.runFor(100);
    expect(await shownNames(page)).toEqual(['Ana']);

    // Ben speaks: he is back at once. Ana stops: she stays 1.5 s, then fades.
    await emit(page, 'overlay-state', connected(crew(['Ben'])));
    await page.clock.runFor(50);
    expect(await shownNames(page)).toEqual(['Ana', 'Ben']);
    await page.clock.runFor(1_350);
    expect(await shownNames(page)).toEqual(['Ana', 'Ben']);
    await page.clock.runFor(200);
    expect(await shownNames(page)).toEqual(['Ben']);
    expect(await classesOf(page, '.user-row[data-user-id="101"]')).toContain('is-quiet');

    // A newcomer's join mark shows even though they are silent.
    await emit(page, 'overlay-state', connected([...crew(['Ben']), sampleUser('105', 'Eve')]));
    await page.clock.runFor(50);
    expect(await shownNames(page)).toEqual(['Ben', 'Eve']);

    // Turning the layout off shows everyone again.
    await emit(page, 'view-options-changed', { only_speaking: false, horizontal: false, size: 100, hide_me: false });
    await page.clock.runFor(50);
    // The rows come back through the usual row styles, whose transitions run on
    // the browser's own clock, not the page's fake one.
    await expect.poll(() => shownNames(page), { timeout: 5_000 }).toEqual(['Ana', 'Ben', 'Cid', 'Dee', 'Eve']);
    await page.close();
  });

  it('horizontal puts the avatar above the name and grows from the aligned side', async () => {
    for (const alignment of ['left', 'right'] as const) {
      const page = await openPage(h, {
        scenario: { overlay: connected(crew()), viewOptions: { horizontal: true }, settings: { alignment } },
        viewport: { width: 560, height: 150 },
      });
      await page.waitForSelector('.overlay.is-horizontal .user-row');
      const boxes = await page.$$eval('.user-row', (rows) =>
        rows.map((r) => ({
          row: r.getBoundingClientRect().toJSON(),
          avatar: r.querySelector('.avatar-wrap')!.getBoundingClientRect().toJSON(),
          name: r.querySelector('.name-pill')!.getBoundingClientRect().toJSON(),
        })),
      );
      for (const b of boxes) expect(b.name.top).toBeGreaterThanOrEqual(b.avatar.bottom);
      const lefts = boxes.map((b) => b.row.left);
      const ordered = alignment === 'left' ? [...lefts].sort((x, y) => x - y) : [...lefts].sort((x, y) => y - x);
      expect(lefts, alignment).toEqual(ordered);
      expect(new Set(boxes.map((b) => b.row.top)).size).toBe(1);
      if (alignment === 'right') expect(boxes[0].row.right).toBeGreaterThan(560 - 40);
      await page.close();
    }
  });

  it('size scales the rows and hide me leaves out only the own row', async () => {
    const heights: number[] = [];
    for (const size of [75, 100, 125, 150] as const) {
      const page = await open({ size, hide_me: size === 150 });
      await page.waitForSelector('.user-row');
      heights.push(await page.$eval('.user-row', (r) => r.getBoundingClientRect().height));
      if (size === 150) expect(await page.locator('.user-row .name').allTextContents()).toEqual(['Ana', 'Ben', 'Cid']);
      else expect(await page.locator('.user-row').count()).toBe(4);
      await page.close();
    }
    for (const [i, size] of [75, 100, 125, 150].entries())
      expect(heights[i] / heights[1]).toBeCloseTo(size / 100, 1);
  });
});

describe('settings layout group', () => {
  it('shows the stored options and changes one option at a time', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { viewOptions: { size: 125, hide_me: true, only_in_voice: true } } });
    await page.waitForSelector('.layout-options input[name="hide_me"]:checked');
    expect(await page.isChecked('.layout-options input[name="only_in_voice"]')).toBe(true);
    expect(await page.textContent('.layout-options label:has(input[name="only_in_voice"])')).toBe('Only while in a voice channel');
    expect(await page.isChecked('.layout-options input[value="125"]')).toBe(true);
    expect(await page.isChecked('.layout-options input[name="horizontal"]')).toBe(false);

    const reduceMotion = '.layout-options input[name="reduce_motion"]';
    const motionClass = () => page.evaluate(() => document.documentElement.classList.contains('reduce-motion'));
    expect(await page.textContent('.layout-options label:has(input[name="reduce_motion"])')).toBe('Reduce motion');
    expect(await page.isChecked(reduceMotion)).toBe(false);
    expect(await motionClass()).toBe(false);

    await page.check('.layout-options input[name="only_speaking"]');
    await page.check('.layout-options input[value="75"]');
    await page.check(reduceMotion);
    expect((await calls(page, 'set_view_options')).map((c) => c.args)).toEqual([
      { value: { only_speaking: true } },
      { value: { size: 75 } },
      { value: { reduce_motion: true } },
    ]);
    expect(await page.isChecked('.layout-options input[name="only_speaking"]')).toBe(true);
    expect(await page.isChecked(reduceMotion)).toBe(true);
    // The settings page takes the reduced look too.
    expect(await motionClass()).toBe(true);

    // A change made elsewhere (the tray) shows here too; the desktop's own
    // wish keeps the reduced look without checking the box.
    await emit(page, 'view-options-changed', {
      only_speaking: false,
      horizontal: true,
      size: 150,
      hide_me: false,
      only_in_voice: false,
      reduce_motion: false,
      desktop_reduce_motion: true,
    });
    await page.waitForSelector('.layout-options input[name="horizontal"]:checked');
    expect(await page.isChecked('.layout-options input[value="150"]')).toBe(true);
    expect(await page.isChecked('.layout-options input[name="only_in_voice"]')).toBe(false);
    expect(await page.isChecked(reduceMotion)).toBe(false);
    expect(await motionClass()).toBe(true);
    await emit(page, 'view-options-changed', { ...DEFAULT_VIEW_OPTIONS });
    expect(await motionClass()).toBe(false);
    await page.close();
  });
});

describe('a channel of 10,000 members', () => {
  const many = Array.from({ length: 10_000 }, (_, i) => sampleUser(String(200_000 + i), `Member ${String(i).padStart(5, '0')}`));
  const nameOf = (id: string) => many[Number(id) - 200_000].display_name;
  // The rows in the page, by name, and whether they cover the list's visible box.
  const drawn = (page: Page, horizontal: boolean) =>
    page.$$eval(
      '.user-row',
      (rows, across) => {
        const box = document.querySelector('.user-list')!.getBoundingClientRect();
        const first = rows[0].getBoundingClientRect();
        const last = rows[rows.length - 1].getBoundingClientRect();
        const covers = across
          ? Math.min(first.left, last.left) <= box.left + 8 && Math.max(first.right, last.right) >= box.right - 8
          : first.top <= box.top + 4 && last.bottom >= box.bottom - 12;
        return { ids: rows.map((r) => (r as HTMLElement).dataset.userId!), covers };
      },
      horizontal,
    );

  it.each([
    { layout: 'the usual list', view: {} },
    { layout: 'the horizontal row', view: { horizontal: true } },
  ])('$layout draws only what is in sight, in order, scrolls to the last member and shows speaking', async ({ view }) => {
    const horizontal = view.horizontal === true;
    const page = await open(view, many);
    await page.waitForSelector('.user-row');
    let rows = await drawn(page, horizontal);
    expect(rows.ids.length).toBeLessThan(40);
    expect(rows.ids.map(nameOf)).toEqual(many.slice(0, rows.ids.length).map((u) => u.display_name));
    expect(rows.covers).toBe(true);

    await emit(page, 'overlay-state', connected(many.map((u, i) => (i === 2 ? { ...u, speaking: true } : u))));
    expect(await classesOf(page, `.user-row[data-user-id="${many[2].id}"]`)).toContain('speaking');

    // The list keeps its full length: scrolled to its end, the last members are in sight.
    await page.$eval('.user-list', (el, across) => (across ? (el.scrollLeft = el.scrollWidth) : (el.scrollTop = el.scrollHeight)), horizontal);
    await page.waitForSelector(`.user-row[data-user-id="${many.at(-1)!.id}"]`);
    rows = await drawn(page, horizontal);
    expect(rows.ids.map(nameOf)).toEqual(many.slice(-rows.ids.length).map((u) => u.display_name));
    expect(rows.covers).toBe(true);
    await page.close();
  });

  it('only speaking brings a speaker from far down the list into sight', async () => {
    const page = await open({ only_speaking: true }, many.map((u, i) => (i === 7_000 ? { ...u, speaking: true } : u)));
    await page.waitForSelector('.user-row.speaking');
    expect(await shownNames(page)).toEqual([many[7_000].display_name]);
    // In document order: the list, then the row.
    const [box, row] = await page.$$eval('.user-list, .user-row.speaking', (els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    expect(row.bottom).toBeLessThanOrEqual(box.bottom);
    await page.close();
  });
});
