// The overlay's options in pairs: every pair of values of any two options
// appears in at least one case (not every combination). Each case is checked
// as a person would look at it: every row lies inside the window and against
// the side it is aligned to; the list's scrollbar keeps clear of the window's
// resize grips; a name that fits is shown whole; a cut name carries the whole
// name as its tooltip; the own row is left out when asked; the reduced look is
// taken when the browser or the option asks for it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sampleUser } from '../../src/preview/sampleData';
import type { OverlayUser } from '../../src/bridge/types';
import { openPage, startHarness, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const FACTORS = {
  alignment: ['left', 'right'],
  only_speaking: [false, true],
  horizontal: [false, true],
  size: [75, 100, 150],
  hide_me: [false, true],
  pinned: [false, true],
  click_through: [false, true],
  keep_names: [false, true],
  opacity: [100, 40],
  reduced_motion: [false, true],
  reduce_motion: [false, true],
} as const;
type Factor = keyof typeof FACTORS;
type Case = { [F in Factor]: (typeof FACTORS)[F][number] };

// Greedy pairwise cases: each new case is the candidate (built value by value,
// in a fixed order) that covers the most pairs not yet covered.
function pairwise(): Case[] {
  const names = Object.keys(FACTORS) as Factor[];
  const key = (a: number, va: number, b: number, vb: number) => `${a}:${va}|${b}:${vb}`;
  const open = new Set<string>();
  names.forEach((_, a) =>
    names.forEach((__, b) => {
      if (a < b)
        FACTORS[names[a]].forEach((_v, va) => FACTORS[names[b]].forEach((_w, vb) => open.add(key(a, va, b, vb))));
    }),
  );
  const cases: Case[] = [];
  while (open.size > 0) {
    const pick: number[] = [];
    names.forEach((name, a) => {
      let best = 0;
      let bestGain = -1;
      FACTORS[name].forEach((_v, va) => {
        let gain = 0;
        pick.forEach((vb, b) => gain += open.has(key(b, vb, a, va)) ? 1 : 0);
        // Ahead of the picked ones: pairs this value could still cover.
        names.forEach((later, c) => {
          if (c > a) FACTORS[later].forEach((_w, vc) => (gain += open.has(key(a, va, c, vc)) ? 0.01 : 0));
        });
        if (gain > bestGain) [best, bestGain] = [va, gain];
      });
      pick.push(best);
    });
    pick.forEach((va, a) => pick.forEach((vb, b) => open.delete(key(a, va, b, vb))));
    cases.push(Object.fromEntries(names.map((n, i) => [n, FACTORS[n][pick[i]]])) as Case);
  }
  return cases;
}

const GRIP = 6; // the host's resize grips along the window's edges
const LONG = 'Bartholomew Longname-Fitzgerald the Third';
const members: OverlayUser[] = [
  sampleUser('101', 'Ana', { speaking: true }),
  sampleUser('102', LONG, { speaking: true }),
  sampleUser('103', 'محمد عبد الرحمن', { speaking: true }),
  sampleUser('104', 'Me', { speaking: true }),
  ...Array.from({ length: 12 }, (_, i) => sampleUser(String(110 + i), `Player ${i + 1}`, { speaking: true })),
];

describe('overlay options in pairs', () => {
  const cases = pairwise();

  it('covers every pair of option values in a handful of cases', () => {
    expect(cases.length).toBeLessThan(20);
  });

  it.each(cases.map((c) => [JSON.stringify(c), c] as const))('%s', async (_, c) => {
    // As the host sizes the window for the layout.
    const viewport = c.horizontal ? { width: 560, height: Math.floor((150 * c.size) / 100) } : { width: 480, height: 360 };
    const page = await openPage(h, {
      viewport,
      reducedMotion: c.reduced_motion,
      scenario: {
        overlay: { status: 'connected', message: null, channel: { id: 'c1', name: 'Squad' }, users: members, me_id: '104' },
        viewOptions: {
          only_speaking: c.only_speaking,
          horizontal: c.horizontal,
          size: c.size,
          hide_me: c.hide_me,
          reduce_motion: c.reduce_motion,
        },
        settings: {
          alignment: c.alignment,
          pinned: c.pinned,
          click_through: c.click_through,
          keep_names_visible: c.keep_names,
          opacity: c.opacity,
        },
      },
    });
    await page.waitForSelector('.user-row');
    await page.waitForTimeout(400);
    expect(await page.evaluate(() => document.documentElement.classList.contains('reduce-motion'))).toBe(
      c.reduced_motion || c.reduce_motion,
    );
    const seen = await page.evaluate(() => {
      const list = document.querySelector('.user-list') as HTMLElement;
      const box = list.getBoundingClientRect();
      const rows = [...document.querySelectorAll('.user-row')].map((r) => {
        const name = r.querySelector('.name') as HTMLElement;
        // A strip's tile is the row itself; a list row is as wide as the list, its avatar and pill are what shows.
        const parts = document.querySelector('.is-horizontal')
          ? [r.getBoundingClientRect()]
          : [r.querySelector('.avatar-wrap')!, r.querySelector('.name-pill')!].map((e) => e.getBoundingClientRect());
        return {
          id: (r as HTMLElement).dataset.userId!,
          left: Math.min(...parts.map((p) => p.left)),
          right: Math.max(...parts.map((p) => p.right)),
          top: Math.min(...parts.map((p) => p.top)),
          bottom: Math.max(...parts.map((p) => p.bottom)),
          text: name.textContent,
          title: name.title,
          cut: name.scrollWidth > name.clientWidth,
          inSight: parts.every((p) => p.bottom <= box.bottom + 1 && p.right <= box.right + 1 && p.left >= box.left - 1),
        };
      });
      return {
        rows,
        width: window.innerWidth,
        height: window.innerHeight,
        list: { right: box.right, bottom: box.bottom },
        scrollbar: { vertical: list.offsetWidth - list.clientWidth },
        overflow: { vertical: list.scrollHeight > list.clientHeight, horizontal: list.scrollWidth > list.clientWidth },
      };
    });
    const inSight = seen.rows.filter((r) => r.inSight);
    expect(inSight.length).toBeGreaterThan(0);
    expect(seen.rows.some((r) => r.id === '104')).toBe(!c.hide_me);
    for (const r of inSight) {
      expect(r.left, r.text!).toBeGreaterThanOrEqual(0);
      expect(r.right, r.text!).toBeLessThanOrEqual(seen.width);
      expect(r.bottom, r.text!).toBeLessThanOrEqual(seen.height);
      if (r.cut) expect(r.title).toBe(r.text);
      if (r.text === 'Ana' || r.text?.startsWith('Player')) expect(r.cut, `${r.text} fits`).toBe(false);
    }
    // Against the aligned side: each row of the list, the first tile of the strip.
    const aligned = c.horizontal ? inSight.slice(0, 1) : inSight;
    for (const r of aligned) {
      const gap = c.alignment === 'left' ? r.left : seen.width - r.right;
      expect(gap, `${r.text} from the ${c.alignment} edge`).toBeLessThan(GRIP + (8 * c.size) / 100 + seen.scrollbar.vertical + 4);
    }
    // A list that scrolls keeps its scrollbar clear of the grip on its edge.
    if (!c.horizontal && seen.overflow.vertical) expect(seen.list.right, 'the scrollbar beside the right grip').toBeLessThanOrEqual(seen.width - GRIP);
    if (c.horizontal && seen.overflow.horizontal) expect(seen.list.bottom, 'the scrollbar above the bottom grip').toBeLessThanOrEqual(seen.height - GRIP);
    await page.close();
  });
});
