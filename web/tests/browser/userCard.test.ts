import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sampleUser } from '../../src/preview/sampleData';
import type { OverlayState } from '../../src/bridge/types';
import { calls, classesOf, emit, openPage, startHarness, withFake, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const users = [
  sampleUser('201', 'Ana', { volume: 100 }),
  sampleUser('202', 'Ben', { volume: 0 }),
  sampleUser('203', 'Me', { volume: 200 }),
];
const overlay: Partial<OverlayState> = {
  status: 'connected',
  message: null,
  channel: { id: 'c1', name: 'Squad' },
  users,
  me_id: '203',
};

const pill = (name: string) => `.user-row:has(.name:text-is("${name}")) .name-pill`;
const items = (page: Page) => page.locator('.user-menu-item').allTextContents();
const open = async (page: Page, name: string) => {
  await page.click(pill(name), { button: 'right' });
  await page.waitForSelector('.user-menu', { timeout: 5_000 });
};

describe('user card', () => {
  it('opens on a right-click with the member, offers what fits, and closes on outside click or Escape', async () => {
    const page = await openPage(h, { scenario: { overlay } });
    await open(page, 'Ana');
    expect(await page.getAttribute('.user-menu', 'aria-label')).toBe('Options for Ana');
    expect(await page.textContent('.user-menu-name')).toBe('Ana');
    expect(await page.textContent('.user-menu-tag')).toBe('@ana');
    expect(await items(page)).toEqual(['Message', 'Open profile', 'Volume100%']);
    expect(await classesOf(page, '.user-row:nth-child(1)')).toContain('menu-open');
    expect(await page.evaluate(() => document.activeElement?.className)).toBe('user-menu');

    await page.mouse.click(300, 470);
    expect(await page.locator('.user-menu').count()).toBe(0);

    await open(page, 'Me');
    expect(await items(page)).toEqual(['Open profile']);
    await page.keyboard.press('Escape');
    expect(await page.locator('.user-menu').count()).toBe(0);

    // Ben leaves while his card is open: it closes. Opened again on his
    // leaving row, it offers no volume.
    await open(page, 'Ben');
    await emit(page, 'overlay-state', { ...overlay, users: users.filter((u) => u.id !== '202') });
    await page.waitForSelector('.user-menu', { state: 'detached', timeout: 5_000 });
    await open(page, 'Ben');
    expect(await items(page)).toEqual(['Message', 'Open profile']);
    await page.close();
  });

  it('opens the profile, closing on success and showing the error text on failure', async () => {
    const page = await openPage(h, { scenario: { overlay } });
    await open(page, 'Ana');
    await page.click('.user-menu-item:has-text("Message")');
    expect(await page.locator('.user-menu').count()).toBe(0);
    await withFake(page, (fake) => (fake.fail.open_discord_profile = 'Could not open Discord.'));
    await open(page, 'Ana');
    await page.click('.user-menu-item:has-text("Open profile")');
    expect(await page.textContent('.user-menu-error[role=alert]')).toBe('Could not open Discord.');
    expect(await page.locator('.user-menu').count()).toBe(1);
    expect(await calls(page, 'open_discord_profile')).toEqual([
      { command: 'open_discord_profile', args: { userId: '201' } },
      { command: 'open_discord_profile', args: { userId: '201' } },
    ]);

    // The clicked item keeps the focus but is highlighted only while hovered;
    // focus moved by the keyboard highlights.
    const look = (text: string) =>
      page.locator(`.user-menu-item:has-text("${text}")`).evaluate((el) => {
        const value = el.querySelector('.user-menu-value');
        return [getComputedStyle(el).backgroundColor, value ? getComputedStyle(value).color : null];
      });
    await page.mouse.move(1, 1);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Open profile');
    expect(await look('Open profile')).toEqual(['rgba(0, 0, 0, 0)', null]);
    await page.keyboard.press('ArrowDown');
    expect(await look('Volume')).toEqual(['rgb(88, 101, 242)', 'rgb(255, 255, 255)']);
    await page.close();
  });

  it('starts the slider from the member volume and sends the mapped volume', async () => {
    const page = await openPage(h, { scenario: { overlay } });
    await open(page, 'Ben');
    expect(await page.textContent('.user-menu-value')).toBe('0%');
    await page.keyboard.press('Escape');
    await open(page, 'Ana');
    await page.click('.user-menu-item:has-text("Volume")');
    expect(await classesOf(page, '.user-menu-item:nth-of-type(3)')).toContain('is-open');
    expect(await page.getAttribute('.user-menu-item.is-open', 'aria-expanded')).toBe('true');
    const slider = page.locator('.user-menu-slider input[type=range]');
    expect(await slider.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await slider.getAttribute('aria-label')).toBe('Volume for Ana');
    expect(await slider.inputValue()).toBe('100');
    expect(await page.locator('.user-menu-scale span').allTextContents()).toEqual(['0%', '100%', '200%']);
    // Under the slider, once, in the card's quiet text: what Discord does with the change.
    const note = page.locator('.user-menu-note');
    expect(await note.allTextContents()).toEqual(["Discord undoes this when Parlo disconnects; other apps can't change it meanwhile."]);
    const quiet = (selector: string) =>
      page.locator(selector).evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).fontSize]);
    expect(await quiet('.user-menu-note')).toEqual(await quiet('.user-menu-tag'));
    const [sliderBox, noteBox, cardBox] = [await slider.boundingBox(), await note.boundingBox(), await page.locator('.user-menu').boundingBox()];
    expect(noteBox!.y).toBeGreaterThanOrEqual(sliderBox!.y + sliderBox!.height);
    expect(noteBox!.y + noteBox!.height).toBeLessThanOrEqual(cardBox!.y + cardBox!.height);
    expect(noteBox!.x + noteBox!.width).toBeLessThanOrEqual(cardBox!.x + cardBox!.width);

    await slider.fill('150');
    expect(await page.textContent('.user-menu-value')).toBe('150%');
    expect(await slider.getAttribute('aria-valuetext')).toBe('150%');
    await expect.poll(async () => (await calls(page, 'set_user_volume')).length).toBe(1);
    const [sent] = await calls(page, 'set_user_volume');
    expect(sent.args.userId).toBe('201');
    expect(sent.args.volume as number).toBeCloseTo(141.25, 2);

    // Arrow keys inside the slider move the slider, not the menu focus.
    await page.keyboard.press('ArrowDown');
    expect(await slider.inputValue()).toBe('149');

    // A failure shows the host's text; the slider stays where it was put.
    await withFake(page, (fake) => fake.setOverlay({ status: 'error' }));
    await slider.fill('50');
    await expect.poll(() => page.locator('.user-menu-error').textContent().catch(() => null)).toBe('Not connected to Discord.');
    expect(await slider.inputValue()).toBe('50');
    await page.close();
  });

  it('drags across many positions against a slow host: first, one per answer, last', async () => {
    const page = await openPage(h, { scenario: { overlay, hold: ['set_user_volume'] } });
    await open(page, 'Ana');
    await page.click('.user-menu-item:has-text("Volume")');
    const slider = page.locator('.user-menu-slider input[type=range]');
    for (let p = 101; p <= 120; p++) await slider.fill(String(p));
    expect(await page.textContent('.user-menu-value')).toBe('120%');
    const sent = async () => (await calls(page, 'set_user_volume')).map((c) => Math.round(c.args.volume as number));
    expect(await sent()).toEqual([Math.round(100 * Math.pow(10, 0.01 * 0.3))]);
    await withFake(page, (fake) => fake.release('set_user_volume'));
    await expect.poll(sent).toHaveLength(2);
    expect((await calls(page, 'set_user_volume'))[1].args.volume as number).toBeCloseTo(100 * Math.pow(10, 0.2 * 0.3), 6);
    await withFake(page, (fake) => fake.release('set_user_volume'));
    await page.waitForTimeout(200);
    expect(await sent()).toHaveLength(2);
    await page.close();
  });

  it('moves the focus with the arrow keys, wrapping at both ends', async () => {
    const page = await openPage(h, { scenario: { overlay } });
    await open(page, 'Ana');
    const focused = () => page.evaluate(() => document.activeElement?.textContent ?? '');
    await page.keyboard.press('ArrowDown');
    expect(await focused()).toBe('Message');
    await page.keyboard.press('ArrowUp');
    expect(await focused()).toBe('Volume100%');
    await page.keyboard.press('ArrowDown');
    expect(await focused()).toBe('Message');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await focused()).toBe('Message');
    await page.close();
  });

  it('opens up and to the left near the bottom right corner, inside the window', async () => {
    const page = await openPage(h, { scenario: { overlay: { ...overlay, users: users.slice(0, 1) } } });
    await page.waitForSelector('.user-row');
    await page.evaluate(() => {
      document.querySelector('.name-pill')!.dispatchEvent(
        new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 310, clientY: 470, button: 2 }),
      );
    });
    const card = page.locator('.user-menu');
    await expect.poll(() => card.evaluate((el) => getComputedStyle(el).visibility)).toBe('visible');
    const box = (await card.boundingBox())!;
    expect(box.x + box.width).toBeLessThanOrEqual(310);
    expect(box.y + box.height).toBeLessThanOrEqual(470);
    expect(box.x).toBeGreaterThanOrEqual(6);
    expect(await card.evaluate((el) => el.style.transformOrigin)).toBe('right bottom');
    await page.close();
  });

  it('closes when the member list scrolls but not when the card itself scrolls', async () => {
    const crowd = [...users, ...Array.from({ length: 12 }, (_, i) => sampleUser(String(300 + i), `Extra ${i}`))];
    const page = await openPage(h, { scenario: { overlay: { ...overlay, users: crowd } } });
    await open(page, 'Ana');
    await page.locator('.user-menu').evaluate((el) => el.dispatchEvent(new Event('scroll')));
    expect(await page.locator('.user-menu').count()).toBe(1);
    await page.locator('.user-list').evaluate((el) => el.scrollBy(0, 100));
    await expect.poll(() => page.locator('.user-menu').count()).toBe(0);
    await page.close();
  });

  it('opens nothing within 700 ms of a click-through toast or while the primary button is held', async () => {
    const page = await openPage(h, { scenario: { overlay }, clock: true });
    await page.waitForSelector('.user-row');
    await emit(page, 'click-through-toast', false);
    await page.clock.runFor(600);
    await page.click(pill('Ana'), { button: 'right' });
    expect(await page.locator('.user-menu').count()).toBe(0);
    await page.clock.runFor(150);
    await page.click(pill('Ana'), { button: 'right' });
    expect(await page.locator('.user-menu').count()).toBe(1);
    await page.keyboard.press('Escape');

    const box = (await page.locator(pill('Ana')).boundingBox())!;
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.mouse.down({ button: 'right' });
    await page.mouse.up({ button: 'right' });
    await page.mouse.up();
    expect(await page.locator('.user-menu').count()).toBe(0);

    // Click-through turning on closes an open card, and right-clicks then open nothing.
    await page.click(pill('Ana'), { button: 'right' });
    expect(await page.locator('.user-menu').count()).toBe(1);
    await withFake(page, (fake) => fake.invoke('set_click_through', { value: true }));
    expect(await page.locator('.user-menu').count()).toBe(0);
    await page.clock.runFor(1_000);
    await page.click(pill('Ana'), { button: 'right' });
    expect(await page.locator('.user-menu').count()).toBe(0);
    await page.close();
  });
});
