// Renders icons/parlo.svg into the PNG icons of the program and the page.
// Run from web/: node scripts/render-icons.mjs
import { readFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { launchChromium, WEB_DIR } from './chromium.mjs';

const ICONS = resolve(WEB_DIR, '..', 'icons');
const OUTPUTS = [
  [resolve(ICONS, '128x128.png'), 128],
  [resolve(ICONS, '128x128@2x.png'), 256],
  [resolve(ICONS, '512x512.png'), 512],
  [resolve(WEB_DIR, 'public', 'icon.png'), 128],
];

const svg = await readFile(resolve(ICONS, 'parlo.svg'));
const src = `data:image/svg+xml;base64,${svg.toString('base64')}`;
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  for (const [file, size] of OUTPUTS) {
    await page.setViewportSize({ width: size, height: size });
    await page.setContent(
      `<html><body style="margin:0;background:transparent"><img src="${src}" width="${size}" height="${size}" style="display:block"></body></html>`,
    );
    await page.waitForFunction(() => document.images[0].complete);
    await page.screenshot({ path: file, omitBackground: true, clip: { x: 0, y: 0, width: size, height: size } });
    console.log(`wrote ${file}`);
  }
} finally {
  await browser.close();
}
