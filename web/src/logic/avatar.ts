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

export function avatarUrl(user: Pick<OverlayUser, 'id' | 'avatar' | 'discriminator'>): string {
  if (user.avatar) {
    const id = encodeURIComponent(user.id);
    return `${DISCORD_CDN}/avatars/${id}/${encodeURIComponent(user.avatar)}.webp?size=128`;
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

function firstCharacter(text: string): string {
  graphemes ??= new Intl.Segmenter(undefined, { granularity: 'grapheme' });
  const first = graphemes.segment(text)[Symbol.iterator]().next();
  return first.done ? '' : first.value.segment;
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
