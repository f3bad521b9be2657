import type { Browser, Page } from 'playwright-core';
import { launchChromium, routeAvatars, serveDir } from '../../scripts/chromium.mjs';
import type { FakeCall, PreviewScenario } from '../../src/preview/fakeHost';

// One chromium and one static server per test file; one fresh page per test.
export interface Harness {
  browser: Browser;
  url: string;
  close(): Promise<void>;
}

export async function startHarness(): Promise<Harness> {
  const server = await serveDir();
  const browser = await launchChromium();
  return {
    browser,
    url: server.url,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

export interface OpenOptions {
  settingsMode?: boolean;
  scenario?: PreviewScenario;
  viewport?: { width: number; height: number };
  // Fake time from the start, standing still until page.clock moves it.
  clock?: boolean;
  failAvatars?: string[];
  reducedMotion?: boolean;
}

export async function openPage(h: Harness, options: OpenOptions = {}): Promise<Page> {
  const context = await h.browser.newContext({
    viewport: options.viewport ?? (options.settingsMode ? { width: 560, height: 900 } : { width: 320, height: 480 }),
    reducedMotion: options.reducedMotion ? 'reduce' : 'no-preference',
  });
  const page = await context.newPage();
  page.on('close', () => void context.close().catch(() => undefined));
  await routeAvatars(page, { fail: options.failAvatars ?? [] });
  if (options.clock) {
    await page.clock.install({ time: 1_700_000_000_000 });
    await page.clock.pauseAt(1_700_000_005_000);
  }
  await page.addInitScript((scenario) => {
    (window as unknown as { __parloPreview: unknown }).__parloPreview = scenario;
    window.addEventListener('contextmenu', (e) => {
      (window as unknown as { __menuPrevented: boolean }).__menuPrevented = e.defaultPrevented;
    });
  }, options.scenario ?? {});
  await page.goto(`${h.url}/index.html${options.settingsMode ? '#settings' : ''}`);
  return page;
}

type FakeWindow = { __parloFake: import('../../src/preview/fakeHost').FakeHost };

export function calls(page: Page, command?: string): Promise<FakeCall[]> {
  return page.evaluate(
    (name) => (window as unknown as FakeWindow).__parloFake.calls.filter((c) => !name || c.command === name),
    command,
  );
}

export function commandNames(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as FakeWindow).__parloFake.calls.map((c) => c.command));
}

// What the fake host sends reaches the views as React state, and React draws
// an update that comes from outside its own event handlers in a later task:
// a posted message of its scheduler (which the fake clock leaves alone). The
// test's next command may reach the page before that task runs, and would see
// the page as it was. So whatever drives the fake host returns only once a
// message posted after it has come through: by then React has drawn.
function drawn(page: Page): Promise<void> {
  return page.evaluate(
    () =>
      new Promise<void>((done) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          channel.port1.close();
          done();
        };
        channel.port2.postMessage(null);
      }),
  );
}

export async function emit(page: Page, event: string, payload: unknown): Promise<void> {
  await page.evaluate(([name, value]) => (window as unknown as FakeWindow).__parloFake.emit(name as string, value), [
    event,
    payload,
  ] as const);
  await drawn(page);
}

// Runs a function against the page's fake host.
export async function withFake<T, A>(page: Page, fn: (fake: FakeWindow['__parloFake'], arg: A) => T, arg?: A): Promise<T> {
  const result = (await page.evaluate(
    ([source, a]) => {
      const f = new Function(`return (${source})`)() as (fake: unknown, arg: unknown) => T;
      return f((window as unknown as FakeWindow).__parloFake, a);
    },
    [fn.toString(), arg] as const,
  )) as T;
  await drawn(page);
  return result;
}

// Whether the last right-click would have shown the browser's own menu.
export async function nativeMenuShown(page: Page): Promise<boolean> {
  return !(await page.evaluate(() => (window as unknown as { __menuPrevented: boolean }).__menuPrevented));
}

export const classesOf = (page: Page, selector: string) =>
  page.locator(selector).evaluate((el) => [...el.classList].sort());
