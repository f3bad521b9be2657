import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { JoinHistoryEntry } from '../../src/bridge/types';
import { calls, classesOf, commandNames, emit, nativeMenuShown, openPage, startHarness, withFake, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const idle = { status: 'idle', message: null, channel: null, users: [] };
const ownCredentials = { has_builtin_credentials: false, has_credentials: false, has_token: false, client_id: '', client_secret: '' };
const clientId = (page: Page) => page.locator('input[name=client-id]');
const secret = (page: Page) => page.locator('input[name=client-secret]');
const submit = (page: Page) => page.locator('button[type=submit]');
const toggle = (page: Page, text: string) => page.locator(`label.toggle:has-text("${text}") input`);

describe('settings page', () => {
  it('shows the header, status line and built-in connect panel, and connects', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { overlay: idle } });
    await page.waitForSelector('.settings-form');
    expect(await page.title()).toBe('Parlo Settings');
    expect(await page.evaluate(() => document.documentElement.classList.contains('settings-window'))).toBe(true);
    expect(await page.textContent('h1')).toBe('Parlo Settings');
    expect(await page.textContent('.connection-status')).toBe('Not connected');
    expect(await classesOf(page, '.connection-status')).toEqual(['connection-status', 'status-idle']);
    expect(await page.getAttribute('.settings-tabs', 'aria-label')).toBe('Settings sections');
    expect(await page.locator('[role=tab][aria-selected=true]').textContent()).toBe('General');

    // Built in: the Advanced section starts closed and the submit button reads accordingly.
    expect(await page.locator('details.advanced').evaluate((d) => (d as HTMLDetailsElement).open)).toBe(false);
    expect(await submit(page).textContent()).toBe('Save override and connect');
    expect(await page.locator('.connect-panel .hint').count()).toBe(2); // with the stored-token hint

    await page.click('.connect-big');
    expect(await page.textContent('.notice')).toBe('Connecting to Discord… Approve the popup in the Discord app if it appears.');
    // The fake host answers with status "connecting".
    expect(await page.textContent('.connect-big')).toBe('Connecting…');
    expect(await page.locator('.connect-big').isDisabled()).toBe(true);
    expect(await page.textContent('.connection-status')).toBe('Connecting…');

    await emit(page, 'overlay-state', { ...idle, status: 'authorizing' });
    expect(await page.textContent('.connection-status')).toBe('Waiting for you to approve in Discord');
    expect(await page.textContent('.connect-big')).toBe('Connecting…');
    await emit(page, 'overlay-state', { ...idle, status: 'connected', channel: { id: 'c', name: 'x' } });
    expect(await page.textContent('.connect-big')).toBe('Connected to Discord');
    expect(await classesOf(page, '.connection-status')).toEqual(['connection-status', 'status-connected']);

    await page.click('.connect-panel button:has-text("Disconnect")');
    expect(await page.textContent('.notice')).toBe('Disconnected.');
    await page.click('.connect-panel button:has-text("Re-authorize")');
    expect(await page.textContent('.notice')).toBe('Watch for the approval popup inside Discord.');
    expect(await commandNames(page)).toEqual(
      expect.arrayContaining(['get_settings', 'get_overlay_state', 'config_dir', 'connect_discord', 'disconnect_discord', 'reauthorize_discord']),
    );
    expect(await page.textContent('.path-note')).toBe(
      'Config is stored in /home/you/.config/com.tamber.parlo as settings.json and token.json. Connection logs go to parlo.log in the same folder. Join history is saved as join-history.json when logging is enabled.',
    );
    await page.close();
  });

  it('saves own credentials and connects; the button waits for a Client ID', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { settings: ownCredentials, overlay: idle } });
    await page.waitForSelector('.settings-form');
    expect(await page.locator('.connect-panel').count()).toBe(0);
    expect(await page.locator('details.advanced').evaluate((d) => (d as HTMLDetailsElement).open)).toBe(true);
    expect(await submit(page).textContent()).toBe('Save and connect');
    expect(await submit(page).isDisabled()).toBe(true);
    await clientId(page).fill('   ');
    expect(await submit(page).isDisabled()).toBe(true);
    await clientId(page).fill('  123456789012345678 ');
    await secret(page).fill('s3cret ');
    expect(await secret(page).getAttribute('type')).toBe('password');
    await page.click('.secret-row button:has-text("Show")');
    expect(await secret(page).getAttribute('type')).toBe('text');
    expect(await page.textContent('.secret-row button.ghost >> nth=0')).toBe('Hide');
    await secret(page).press('Enter');
    await expect.poll(() => page.locator('.notice').textContent().catch(() => null)).toBe('Saved. Connecting to Discord…');
    expect((await calls(page)).filter((c) => c.command === 'save_credentials' || c.command === 'connect_discord')).toEqual([
      { command: 'save_credentials', args: { clientId: '123456789012345678', clientSecret: 's3cret ' } },
      { command: 'connect_discord', args: {} },
    ]);
    await page.close();
  });

  it('shows failures of the connection actions and keeps saved settings when the connect fails', async () => {
    const page = await openPage(h, {
      settingsMode: true,
      scenario: { overlay: idle, fail: { connect_discord: 'RPC task is not running' } },
    });
    await page.waitForSelector('.settings-form');
    await page.click('.connect-big');
    expect(await page.textContent('.error')).toBe('RPC task is not running');
    expect(await page.locator('.notice').count()).toBe(0);
    await page.click('summary:has-text("Advanced")');
    await clientId(page).fill('42');
    await submit(page).click();
    await expect.poll(() => calls(page, 'save_credentials')).toHaveLength(1);
    expect(await page.textContent('.error')).toBe('RPC task is not running');
    expect(await withFake(page, (fake) => fake.settings!.client_id)).toBe('42');
    await page.close();
  });

  it('keeps a typed secret through settings-changed, but resets the Client ID', async () => {
    const page = await openPage(h, {
      settingsMode: true,
      scenario: { settings: { ...ownCredentials, client_id: '111', client_secret: 'stored', has_credentials: true } },
    });
    await page.waitForSelector('.settings-form');
    expect(await secret(page).inputValue()).toBe('stored');
    expect(await secret(page).getAttribute('type')).toBe('password');
    await clientId(page).fill('222');
    await secret(page).fill('typed');
    await toggle(page, 'Pin the overlay').click();
    await expect.poll(() => clientId(page).inputValue()).toBe('111');
    expect(await secret(page).inputValue()).toBe('typed');

    // Untouched secret: saving sends the stored one back.
    const fresh = await openPage(h, {
      settingsMode: true,
      scenario: { settings: { ...ownCredentials, client_id: '111', client_secret: 'stored', has_credentials: true } },
    });
    await fresh.waitForSelector('.settings-form');
    await submit(fresh).click();
    await expect.poll(() => calls(fresh, 'save_credentials')).toEqual([
      { command: 'save_credentials', args: { clientId: '111', clientSecret: 'stored' } },
    ]);
    await page.close();
    await fresh.close();
  });

  it('copies a value to the clipboard and shows Copied for 1.5 s', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { settings: ownCredentials }, clock: true });
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: h.url });
    await page.waitForSelector('.copy-grid');
    const button = page.locator('.copy-grid button').first();
    expect(await button.textContent()).toBe('Copy');
    await button.click();
    await expect.poll(() => button.textContent()).toBe('Copied');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('http://localhost');
    await page.clock.runFor(1_400);
    expect(await button.textContent()).toBe('Copied');
    await page.clock.runFor(100);
    expect(await button.textContent()).toBe('Copy');
    await page.close();
  });

  it('switches the six options and moves the opacity at once', async () => {
    const page = await openPage(h, { settingsMode: true });
    await page.waitForSelector('.settings-form');
    await page.waitForSelector('label.toggle:has-text("Launch at Windows startup")');
    const texts = await page.locator('label.toggle span').allTextContents();
    expect(texts).toEqual([
      'Keep names fully visible (only the rest of the overlay fades)',
      'Pin the overlay (hides the move handle so the window stays put)',
      'Click-through (mouse clicks pass through the overlay into the game or app below)',
      'Align the member list to the right (name, then avatar)',
      'Launch at Windows startup',
      'Only show overlay while Discord is running',
    ]);
    for (const text of texts) await page.locator(`label.toggle:has-text("${text}") input`).click();
    expect((await calls(page)).filter((c) => c.command.startsWith('set_'))).toEqual([
      { command: 'set_keep_names_visible', args: { value: true } },
      { command: 'set_pinned', args: { value: true } },
      { command: 'set_click_through', args: { value: true } },
      { command: 'set_alignment', args: { value: 'right' } },
      { command: 'set_launch_at_startup', args: { value: false } },
      { command: 'set_only_show_while_discord_running', args: { value: false } },
    ]);
    expect(await page.locator('label.toggle input').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).checked))).toEqual([
      true, true, true, true, false, false,
    ]);

    // A failing toggle changes nothing visible: the box follows the settings.
    await withFake(page, (fake) => (fake.fail.set_pinned = 'disk full'));
    await toggle(page, 'Pin the overlay').click();
    expect(await toggle(page, 'Pin the overlay').isChecked()).toBe(true);
    expect(await page.locator('.error').count()).toBe(0);

    const slider = page.locator('.settings-form input[type=range]');
    expect(await page.textContent('.slider-value')).toBe('100%');
    await slider.fill('35');
    expect(await page.textContent('.slider-value')).toBe('35%');
    expect(await slider.getAttribute('aria-valuetext')).toBe('35%');
    expect(await calls(page, 'set_opacity')).toEqual([{ command: 'set_opacity', args: { value: 35 } }]);
    await withFake(page, (fake) => (fake.fail.set_opacity = 'could not save the settings'));
    await slider.fill('60');
    expect(await page.textContent('.error')).toBe('could not save the settings');
    await page.close();
  });

  it('names the start-at-login option as the host does', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { settings: { launch_at_startup_label: 'Launch at login' } } });
    await page.waitForSelector('label.toggle:has-text("Launch at login")');
    expect(await page.locator('label.toggle:has-text("Windows")').count()).toBe(0);
    expect(await page.locator('.hint:has-text("Launch at login registers Parlo")').count()).toBe(1);
  });

  it('shows the load failure as the error and no path when the folder is unknown', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { configDir: null, fail: { get_overlay_state: 'no state' } } });
    await page.waitForSelector('.error');
    expect(await page.textContent('.error')).toBe('no state');
    expect(await page.locator('.path-note').count()).toBe(0);
    // Without settings the options show their defaults and do nothing.
    expect(await page.locator('label.toggle input').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).checked))).toEqual([
      false, false, false, false, true, true,
    ]);
    await toggle(page, 'Pin the overlay').click();
    expect(await calls(page, 'set_pinned')).toEqual([]);
    await page.close();
  });

  it('colours the tabs and buttons by their state; a disabled button ignores the pointer', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { overlay: idle } });
    await page.waitForSelector('.settings-form');
    const transparent = 'rgba(0, 0, 0, 0)';
    const muted = 'rgb(181, 186, 193)';
    const text = 'rgb(242, 243, 245)';
    const white = 'rgb(255, 255, 255)';
    const btnHover = 'rgb(53, 55, 60)';
    const primary = 'rgb(88, 101, 242)';
    const primaryHover = 'rgb(71, 82, 196)';
    const look = async (selector: string, hovered: boolean) => {
      if (hovered) await page.hover(selector);
      else await page.mouse.move(1, 1);
      return page.locator(selector).evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color]);
    };
    const inactiveTab = '[role=tab][aria-selected=false]';
    const activeTab = '[role=tab][aria-selected=true]';
    const cases: Array<[string, string, boolean, string[]]> = [
      ['inactive tab', inactiveTab, false, [transparent, muted]],
      ['hovered inactive tab', inactiveTab, true, [btnHover, text]],
      ['active tab', activeTab, false, [primary, white]],
      ['hovered active tab', activeTab, true, [primary, white]],
      ['hovered connect button', '.connect-big', true, [primaryHover, white]],
      ['hovered Disconnect', '.connect-panel button:has-text("Disconnect")', true, [btnHover, text]],
    ];
    for (const [name, selector, hovered, colours] of cases) {
      expect([name, await look(selector, hovered)]).toEqual([name, colours]);
    }
    // While connecting the big button is disabled: the pointer changes nothing.
    await page.click('.connect-big');
    expect(await page.locator('.connect-big').isDisabled()).toBe(true);
    expect(await look('.connect-big', true)).toEqual([primary, white]);
    expect(await page.locator('.connect-big').evaluate((el) => getComputedStyle(el).cursor)).toBe('default');
    await page.close();
  });

  it('keeps the native menu on text fields only', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { settings: ownCredentials } });
    await page.waitForSelector('.settings-form');
    const cases: Array<[string, boolean]> = [
      ['input[name=client-id]', true],
      ['input[name=client-secret]', true],
      ['label.toggle input >> nth=0', false],
      ['.settings-form input[type=range]', false],
      ['h1', false],
    ];
    for (const [selector, shown] of cases) {
      await page.click(selector, { button: 'right' });
      expect([selector, await nativeMenuShown(page)]).toEqual([selector, shown]);
    }
    await page.close();
  });

  it('hands new-window and modified link clicks to the opener and never navigates', async () => {
    const page = await openPage(h, { settingsMode: true });
    await page.waitForSelector('.settings-form');
    await page.evaluate(() => {
      const add = (id: string, href: string, target = '') => {
        const a = document.createElement('a');
        a.id = id;
        a.href = href;
        a.target = target;
        a.innerHTML = `<span>${id}</span>`;
        document.querySelector('.settings')!.prepend(a);
      };
      add('blank', 'https://example.org/help', '_blank');
      add('plain', '#somewhere');
      add('script', 'javascript:void(0)', '_blank');
    });
    await page.click('#blank span');
    await page.click('#plain', { modifiers: ['Shift'] });
    await page.click('#script');
    expect(await calls(page, 'open_url')).toEqual([
      { command: 'open_url', args: { url: 'https://example.org/help' } },
      { command: 'open_url', args: { url: `${h.url}/index.html#somewhere` } },
    ]);
    expect(page.url()).toBe(`${h.url}/index.html#settings`);
    // An ordinary click on a same-window link is left alone.
    await page.click('#plain');
    expect(await calls(page, 'open_url')).toHaveLength(2);
    await page.close();
  });
});

describe('join history tab', () => {
  const entry = (id: string, kind: string, name: string, timestamp: number): JoinHistoryEntry => ({
    id,
    kind,
    user_id: kind === 'channel' ? null : '1',
    display_name: name,
    timestamp,
    channel_name: 'Squad',
  });
  const history = [
    entry('e1', 'channel', 'Joined Squad', 0),
    entry('e2', 'join', 'Ana', Date.UTC(2024, 0, 1, 9, 5)),
    entry('e3', 'leave', 'Ben', Date.UTC(2024, 0, 1, 21, 45)),
  ];

  it('lists entries newest first with icons and times, toggles recording and clears the list', async () => {
    const page = await openPage(h, { settingsMode: true, scenario: { history, settings: { join_history_enabled: false } } });
    await page.waitForSelector('.settings-form');
    await page.click('[role=tab]:has-text("Join History")');
    await page.waitForSelector('.join-history-row');
    expect(await page.locator('[role=tab][aria-selected=true]').textContent()).toBe('Join History');
    expect(await page.locator('.join-history-row .join-history-name').allTextContents()).toEqual(['Ben', 'Ana', 'Joined Squad']);
    expect(await page.locator('.join-history-row').evaluateAll((rows) => rows.map((r) => r.className))).toEqual([
      'join-history-row is-leave',
      'join-history-row is-join',
      'join-history-row is-channel',
    ]);
    expect(await page.locator('.join-history-icon title').allTextContents()).toEqual(['Left', 'Joined', 'Channel']);
    const times = await page.locator('.join-history-time').allTextContents();
    expect(times[0]).toMatch(/^\d{1,2}:\d{2}/);
    expect(times[0]).not.toMatch(/:\d{2}:\d{2}/); // no seconds
    expect(times[2]).toBe('');

    await emit(page, 'join-history-updated', [...history, entry('e4', 'join', 'Cid', Date.now())]);
    expect(await page.locator('.join-history-name').first().textContent()).toBe('Cid');

    await page.locator('.join-history-toolbar input[type=checkbox]').click();
    expect(await calls(page, 'set_join_history_enabled')).toEqual([{ command: 'set_join_history_enabled', args: { value: true } }]);
    expect(await page.locator('.join-history-toolbar input[type=checkbox]').isChecked()).toBe(true);

    await page.click('.join-history-clear');
    expect(await calls(page, 'clear_join_history')).toHaveLength(1);
    expect(await page.textContent('.join-history-empty')).toBe(
      "No join or leave events yet. They'll show up here when people join or leave a voice channel.",
    );

    // Leaving the tab drops the list; coming back loads it again.
    await page.click('[role=tab]:has-text("General")');
    await page.click('[role=tab]:has-text("Join History")');
    await expect.poll(() => calls(page, 'get_join_history')).toHaveLength(2);
    await page.close();
  });

  it('keeps showing the entries and says why when a clear cannot be stored', async () => {
    const refusal = 'Could not clear the join history: Read-only file system (os error 30)';
    const page = await openPage(h, {
      settingsMode: true,
      scenario: { history, settings: { join_history_enabled: true }, fail: { clear_join_history: refusal } },
    });
    await page.waitForSelector('.settings-form');
    await page.click('[role=tab]:has-text("Join History")');
    await page.waitForSelector('.join-history-row');
    await page.click('.join-history-clear');
    await page.waitForSelector('.join-history .error');
    expect(await page.textContent('.join-history .error')).toBe(refusal);
    expect(await page.locator('.join-history-row .join-history-name').allTextContents()).toEqual(['Ben', 'Ana', 'Joined Squad']);
    await page.close();
  });

  it('shows an empty list and writes the console warning when loading fails', async () => {
    const page = await openPage(h, {
      settingsMode: true,
      scenario: { settings: { join_history_enabled: false }, fail: { get_join_history: 'unreadable' } },
    });
    const warnings: string[] = [];
    page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
    await page.waitForSelector('.settings-form');
    await page.click('[role=tab]:has-text("Join History")');
    await page.waitForSelector('.join-history-empty');
    expect(await page.textContent('.join-history-empty')).toBe('Enable join/leave notifications to start logging events.');
    await expect.poll(() => warnings.some((w) => w.startsWith('failed to load join history'))).toBe(true);
    await page.close();
  });
});
