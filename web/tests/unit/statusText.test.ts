import { describe, expect, it } from 'vitest';
import {
  connectButtonState,
  emptyPanelButton,
  overlayStatusText,
  settingsStatusText,
  submitButtonState,
} from '../../src/logic/statusText';
import { mayOpenCard } from '../../src/logic/cardRules';

describe('overlay status text', () => {
  it.each([
    ['idle', null, 'Keep the Discord desktop app running, then click Connect to Discord.'],
    ['connecting', null, 'Connecting to Discord…'],
    ['waiting-discord', null, "Can't reach Discord. Open the official Discord desktop app and try again."],
    ['authorizing', null, 'Waiting for you to approve in Discord…'],
    ['connected', null, "Join a voice channel to see who's talking."],
    ['error', null, 'Something went wrong. Check Settings and try again.'],
    ['something-new', null, 'Parlo'],
    ['connected', 'Discord closed the connection.', 'Discord closed the connection.'],
    ['idle', '', 'Keep the Discord desktop app running, then click Connect to Discord.'],
  ])('%s with message %j', (status, message, text) => {
    expect(overlayStatusText({ status, message })).toBe(text);
  });

  it.each([
    [true, 'idle', 'connect'],
    [true, 'error', 'connect'],
    [true, 'waiting-discord', 'connect'],
    [true, 'connecting', null],
    [true, 'connected', null],
    [false, 'idle', 'open-settings'],
    [undefined, 'connected', 'open-settings'],
  ])('credentials %s and status %s offer %s', (has, status, button) => {
    expect(emptyPanelButton(has, status)).toBe(button);
  });
});

describe('settings page texts', () => {
  it.each([
    ['idle', null, 'Not connected'],
    ['connecting', null, 'Connecting…'],
    ['waiting-discord', null, 'Waiting for Discord'],
    ['authorizing', null, 'Waiting for you to approve in Discord'],
    ['connected', null, 'Connected to Discord'],
    ['error', null, 'Connection error'],
    ['toString', null, 'toString'],
    ['brand-new', null, 'brand-new'],
    ['error', 'Discord rejected the token.', 'Discord rejected the token.'],
  ])('status line for %s with message %j', (status, message, text) => {
    expect(settingsStatusText(status, message)).toBe(text);
  });

  it.each([
    ['idle', false, 'Connect to Discord', false],
    ['error', false, 'Connect to Discord', false],
    ['idle', true, 'Connecting…', true],
    ['connecting', false, 'Connecting…', true],
    ['authorizing', false, 'Connecting…', true],
    ['connected', false, 'Connected to Discord', true],
    ['connected', true, 'Connected to Discord', true],
  ])('big button when %s and busy=%s', (status, busy, label, disabled) => {
    expect(connectButtonState(status, busy)).toEqual({ label, disabled });
  });

  it.each([
    [false, true, '', 'Save override and connect', false],
    [false, false, '', 'Save and connect', true],
    [false, false, '   ', 'Save and connect', true],
    [false, false, ' 123 ', 'Save and connect', false],
    [true, false, '123', 'Working…', true],
    [true, true, '', 'Working…', true],
  ])('submit button busy=%s builtIn=%s id=%j', (busy, builtIn, id, label, disabled) => {
    expect(submitButtonState(busy, builtIn, id)).toEqual({ label, disabled });
  });
});

describe('opening the user card', () => {
  it.each([
    ['no toast yet', { lastToastAt: null, now: 5 }, true],
    ['a toast 699 ms ago', { lastToastAt: 1_000, now: 1_699 }, false],
    ['a toast 700 ms ago', { lastToastAt: 1_000, now: 1_700 }, true],
    ['a toast at time 0, 100 ms ago', { lastToastAt: 0, now: 100 }, false],
    ['click-through on', { lastToastAt: null, now: 5, clickThrough: true }, false],
    ['primary button held', { lastToastAt: null, now: 5, primaryHeld: true }, false],
  ])('%s: %s', (_name, over, allowed) => {
    expect(mayOpenCard({ clickThrough: false, primaryHeld: false, ...over })).toBe(allowed);
  });
});
