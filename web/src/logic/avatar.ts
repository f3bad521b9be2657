import type { OverlayUser } from '../bridge/types';

// Discord's content-delivery host for avatar images.
export const DISCORD_CDN = 'https://cdn.discordapp.com';

export const FALLBACK_AVATAR = `${DISCORD_CDN}/embed/avatars/0.png`;

const U64_MAX = (1n << 64n) - 1n;

export function defaultAvatarUrl(index: number): string {
  return `${DISCORD_CDN}/embed/avatars/${index}.png`;
}

function defaultAvatarIndex(user: Pick<OverlayUser, 'id' | 'discriminator'>): number {
  const disc = user.discriminator;
  if (disc !== undefined && disc !== null && disc !== '0') {
    const digits = /^\d+/.exec(disc);
    return digits ? Number(BigInt(digits[0]) % 5n) : 0;
  }
  if (!/^\d+$/.test(user.id)) return 0;
  const id = BigInt(user.id);
  if (id > U64_MAX) return 0;
  return Number((id >> 22n) % 6n);
}

// A Discord id: only those go into an image address.
const SNOWFLAKE = /^\d{1,20}$/;

// The member's picture on Discord's image host. A hash that starts with
// "a_" is an animated picture, asked for as one (the web view plays it).
export function avatarUrl(user: Pick<OverlayUser, 'id' | 'avatar' | 'discriminator'>): string {
  if (user.avatar && SNOWFLAKE.test(user.id)) {
    const animated = user.avatar.startsWith('a_') ? '&animated=true' : '';
    return `${DISCORD_CDN}/avatars/${user.id}/${encodeURIComponent(user.avatar)}.webp?size=128${animated}`;
  }
  return defaultAvatarUrl(defaultAvatarIndex(user));
}

// Drawn when neither the member's picture nor the default one loads (no
// Internet, or the image host blocked): the first letter of the name on a disc
// whose colour follows from the user id, so a member keeps one colour.
export interface AvatarPlaceholder {
  letter: string;
  colour: string;
}

// Made once: a segmenter costs far more to make than to use.
let graphemes: Intl.Segmenter | null = null;

// Enough for a letter with its accents or an emoji sequence (a person with a
// skin tone and a job, a family); a name made of one letter and thousands of
// combining marks shows the letter and a few of them.
export const MAX_LETTER_CODE_POINTS = 8;

function firstCharacter(text: string): string {
  graphemes ??= new Intl.Segmenter(undefined, { granularity: 'grapheme' });
  const first = graphemes.segment(text)[Symbol.iterator]().next();
  if (first.done) return '';
  return Array.from(first.value.segment).slice(0, MAX_LETTER_CODE_POINTS).join('');
}

export function avatarPlaceholder(user: Pick<OverlayUser, 'id' | 'username' | 'display_name'>): AvatarPlaceholder {
  const letter = firstCharacter((user.display_name || user.username).trim()).toUpperCase() || '?';
  // FNV-1a over the id: nearby ids still land on different hues.
  let hash = 0x811c9dc5;
  for (let i = 0; i < user.id.length; i++) {
    hash = Math.imul(hash ^ user.id.charCodeAt(i), 0x01000193) >>> 0;
  }
  return { letter, colour: `hsl(${hash % 360} 45% 42%)` };
}
