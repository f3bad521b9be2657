import { describe, expect, it } from 'vitest';
import {
  externalLinkUrl,
  isSettingsFragment,
  keepsNativeMenu,
  type EditableCandidate,
  type LinkClick,
} from '../../src/logic/pageRules';

describe('page mode', () => {
  it.each([
    ['#settings', true],
    ['#settings/join-history', true],
    ['#settingsx', true],
    ['', false],
    ['#', false],
    ['#overlay', false],
    ['#Settings', false],
  ])('fragment %j selects settings: %s', (hash, settings) => {
    expect(isSettingsFragment(hash)).toBe(settings);
  });
});

describe('native context menu', () => {
  const input = (type?: string): EditableCandidate => ({ tagName: 'INPUT', type });
  it.each<[string, boolean, EditableCandidate | null, boolean]>([
    ['a text field in settings', true, input('text'), true],
    ['a password field in settings', true, input('password'), true],
    ['an input without type in settings', true, input(undefined), true],
    ['a search field in settings', true, input('search'), true],
    ['a text area in settings', true, { tagName: 'TEXTAREA' }, true],
    ['editable content in settings', true, { tagName: 'DIV', isContentEditable: true }, true],
    ...['button', 'checkbox', 'color', 'file', 'radio', 'range', 'reset', 'submit'].map(
      (t): [string, boolean, EditableCandidate, boolean] => [`a ${t} input in settings`, true, input(t), false],
    ),
    ['a CHECKBOX input in settings', true, input('CHECKBOX'), false],
    ['plain text in settings', true, { tagName: 'P' }, false],
    ['a text field on the overlay', false, input('text'), false],
    ['nothing', true, null, false],
  ])('%s keeps it: %s', (_name, settingsMode, el, keeps) => {
    expect(keepsNativeMenu(settingsMode, el)).toBe(keeps);
  });
});

describe('link clicks', () => {
  const click = (over: Partial<LinkClick>): LinkClick => ({
    button: 0,
    metaKey: false,
    altKey: false,
    ctrlKey: false,
    shiftKey: false,
    target: '_blank',
    href: 'https://example.org/help',
    ...over,
  });
  it.each([
    ['a new-window https link', {}, 'https://example.org/help'],
    ['http', { href: 'http://example.org/' }, 'http://example.org/'],
    ['mailto', { href: 'mailto:help@example.org' }, 'mailto:help@example.org'],
    ['tel', { href: 'tel:+123' }, 'tel:+123'],
    ['same-window link with Ctrl', { target: '', ctrlKey: true }, 'https://example.org/help'],
    ['same-window link with Shift', { target: '', shiftKey: true }, 'https://example.org/help'],
    ['same-window link without keys', { target: '' }, null],
    ['middle button', { button: 1 }, null],
    ['with Meta', { metaKey: true }, null],
    ['with Alt', { altKey: true }, null],
    ['javascript: address', { href: 'javascript:alert(1)' }, null],
    ['file: address', { href: 'file:///etc/passwd' }, null],
    ['discord: address', { href: 'discord://-/users/1' }, null],
    ['no address', { href: '' }, null],
  ])('%s', (_name, over, url) => {
    expect(externalLinkUrl(click(over))).toBe(url);
  });
});
