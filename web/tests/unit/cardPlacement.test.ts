import { describe, expect, it } from 'vitest';
import { placeCard } from '../../src/logic/cardPlacement';

const page = { width: 216, height: 150, pageWidth: 320, pageHeight: 480 };

describe('placeCard', () => {
  it.each([
    { name: 'room on both sides', x: 40, y: 60, left: 40, top: 60, origin: 'top left' },
    { name: 'near the right edge flips left', x: 200, y: 60, left: 6, top: 60, origin: 'top right' },
    { name: 'near the bottom right corner opens up and left', x: 300, y: 470, left: 84, top: 320, origin: 'bottom right' },
    { name: 'near the bottom flips up', x: 20, y: 400, left: 20, top: 250, origin: 'bottom left' },
    { name: 'at the very top left keeps the margin', x: 0, y: 0, left: 6, top: 6, origin: 'top left' },
    { name: 'exactly fitting the margin does not flip', x: 98, y: 324, left: 98, top: 324, origin: 'top left' },
    { name: 'one pixel more flips', x: 99, y: 325, left: 6, top: 175, origin: 'bottom right' },
  ])('$name', ({ x, y, left, top, origin }) => {
    expect(placeCard({ ...page, x, y })).toEqual({ left, top, transformOrigin: origin });
  });

  it('keeps the lower margin when the card is larger than the page', () => {
    expect(placeCard({ x: 10, y: 10, width: 400, height: 600, pageWidth: 320, pageHeight: 480 })).toEqual({
      left: 6,
      top: 6,
      transformOrigin: 'bottom right',
    });
  });
});
