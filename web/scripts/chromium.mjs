// Shared helpers for the page tests and the picture scripts: Debian's
// chromium driven by playwright-core, and a small static server for the built pages.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const WEB_DIR = resolve(fileURLToPath(new URL('..', import.meta.url)));
// The pages on the fake host (npm run build:preview): what the tests and pictures drive.
export const PREVIEW_DIR = resolve(WEB_DIR, '..', 'build', 'web-preview');

const CHROMIUM = process.env.PARLO_CHROMIUM || '/usr/bin/chromium';

/** Starts a headless chromium with a fresh profile (playwright makes one per launch). */
export function launchChromium() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

/** Serves a folder on 127.0.0.1; resolves to { url, close }. */
export async function serveDir(dir = PREVIEW_DIR) {
  if (!existsSync(join(dir, 'index.html'))) {
    throw new Error(`${dir}/index.html is missing: build the pages first (npm run build:preview)`);
  }
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

const COLOURS = ['#5865f2', '#eb459e', '#f0b232', '#3ba55c', '#ed4245', '#99aab5'];

/** A stand-in avatar picture: a coloured disc with a letter, as SVG. */
export function avatarSvg(seed, letter) {
  let h = 0;
  for (const c of seed) h = (h * 31 + c.charCodeAt(0)) >>> 0;
  const fill = COLOURS[h % COLOURS.length];
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128"><rect width="128" height="128" fill="${fill}"/><text x="64" y="84" font-family="sans-serif" font-size="60" font-weight="700" text-anchor="middle" fill="#fff">${letter}</text></svg>`;
}

/**
 * Answers requests to Discord's image host from here (the machine is offline).
 * @param {import('playwright-core').Page} page
 * @param {{ fail?: string[], letters?: Map<string, string> }} [options]
 *   fail: address parts that answer 404; letters: user id to the letter drawn on their avatar
 */
export async function routeAvatars(page, { fail = [], letters = new Map() } = {}) {
  await page.route('https://cdn.discordapp.com/**', async (route) => {
    const url = route.request().url();
    const seed = url.split('/').slice(-2).join('/');
    const userId = /\/avatars\/(\d+)\//.exec(url)?.[1] ?? '';
    const letter = letters.get(userId) ?? /embed\/avatars\/(\d)/.exec(url)?.[1] ?? '?';
    const answer = fail.some((part) => url.includes(part))
      ? { status: 404, body: '' }
      : { status: 200, contentType: 'image/svg+xml', body: avatarSvg(seed, letter) };
    // The page may be gone by the time an image request is answered.
    await route.fulfill(answer).catch(() => undefined);
  });
}
