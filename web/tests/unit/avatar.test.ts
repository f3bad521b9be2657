import { describe, expect, it } from 'vitest';
import { avatarPlaceholder, avatarUrl, FALLBACK_AVATAR } from '../../src/logic/avatar';

const CDN = 'https://cdn.discordapp.com';

describe('avatar address', () => {
  it.each([
    ['hash wins', { id: '80351110224678912', avatar: 'a1b2c3', discriminator: '1234' }, '/avatars/80351110224678912/a1b2c3.webp?size=128'],
    ['discriminator 1234 gives 4', { id: '1', avatar: null, discriminator: '1234' }, '/embed/avatars/4.png'],
    ['discriminator 0005 gives 0', { id: '1', avatar: null, discriminator: '0005' }, '/embed/avatars/0.png'],
    ['only leading digits count', { id: '1', avatar: null, discriminator: '7ab9' }, '/embed/avatars/2.png'],
    ['no leading digits gives 0', { id: '1', avatar: null, discriminator: 'x12' }, '/embed/avatars/0.png'],
    ['empty hash counts as none', { id: '1', avatar: '', discriminator: '3' }, '/embed/avatars/3.png'],
    // 80351110224678912 >> 22 = 19157197529, which is 5 modulo 6
    ['discriminator 0 uses the id', { id: '80351110224678912', avatar: null, discriminator: '0' }, '/embed/avatars/5.png'],
    ['largest 64-bit id', { id: '18446744073709551615', avatar: null, discriminator: '0' }, `/embed/avatars/${Number(((2n ** 64n - 1n) >> 22n) % 6n)}.png`],
    ['id beyond 64 bits gives 0', { id: '18446744073709551616', avatar: null, discriminator: '0' }, '/embed/avatars/0.png'],
    ['id that is no number gives 0', { id: 'abc', avatar: null, discriminator: '0' }, '/embed/avatars/0.png'],
    ['empty id gives 0', { id: '', avatar: null, discriminator: '0' }, '/embed/avatars/0.png'],
    ['an animated hash asks for the animated picture', { id: '1', avatar: 'a_1b2c', discriminator: '0' }, '/avatars/1/a_1b2c.webp?size=128&animated=true'],
    ['"a_" only counts at the start', { id: '1', avatar: '1a_2', discriminator: '0' }, '/avatars/1/1a_2.webp?size=128'],
    ['an id that is no snowflake never goes into the address', { id: '..', avatar: 'deadbeef', discriminator: '0' }, '/embed/avatars/0.png'],
    ['nor one with a slash', { id: '1/../2', avatar: 'deadbeef', discriminator: '3' }, '/embed/avatars/3.png'],
    ['nor one over 20 digits', { id: '123456789012345678901', avatar: 'deadbeef', discriminator: '0' }, '/embed/avatars/0.png'],
  ])('%s', (_name, user, path) => {
    expect(avatarUrl(user)).toBe(CDN + path);
  });

  it('falls back to default avatar 0', () => {
    expect(FALLBACK_AVATAR).toBe(`${CDN}/embed/avatars/0.png`);
  });
});

describe('avatar placeholder', () => {
  it.each([
    ['display name first', { display_name: 'ana', username: 'zed' }, 'A'],
    ['username when the display name is empty', { display_name: '', username: 'zed' }, 'Z'],
    ['leading blanks skipped', { display_name: '  ben', username: 'b' }, 'B'],
    ['a letter outside ASCII', { display_name: 'åsa', username: 'a' }, 'Å'],
    ['a whole emoji, not half of it', { display_name: '👍🏽 fan', username: 'f' }, '👍🏽'],
    ['nothing to show', { display_name: ' ', username: '' }, '?'],
    ['a family emoji stays whole', { display_name: '👨‍👩‍👧‍👦 home', username: 'f' }, '👨‍👩‍👧‍👦'],
    ['a letter under 5,000 marks keeps only a few', { display_name: 'e' + '\u0301'.repeat(5000), username: 'e' }, 'E' + '\u0301'.repeat(7)],
  ])('letter: %s', (_name, names, letter) => {
    expect(avatarPlaceholder({ id: '1', ...names }).letter).toBe(letter);
  });

  it('takes one colour per user id, different for neighbouring ids', () => {
    const colour = (id: string) => avatarPlaceholder({ id, display_name: 'x', username: 'x' }).colour;
    expect(colour('80351110224678912')).toBe(colour('80351110224678912'));
    const hues = ['80351110224678912', '80351110224678913', '80351110224678914', '1', '2'].map(colour);
    expect(new Set(hues).size).toBe(hues.length);
    for (const hue of hues) expect(hue).toMatch(/^hsl\(\d{1,3} 45% 42%\)$/);
  });
});
