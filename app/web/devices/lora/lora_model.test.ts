// The LoRa rules from their sentences: DevEUI, AppKey and name checks, the catalog without
// trackers, and the outlet's command state with its buttons and status line.

import {describe, expect, it} from 'vitest';

import {
  checkAppKey,
  checkDevEui,
  checkName,
  effectiveState,
  readRelayView,
  relayButtons,
  relayStatusLine,
} from './lora_model';
import {catalogEntries, modelOptionLabel} from './station';

describe('checks', () => {
  it.each([
    ['a8-40-41-00-01-81-f0-0d', {ok: true, value: 'A84041000181F00D'}],
    [' a84041000181f00d ', {ok: true, value: 'A84041000181F00D'}],
    ['A8:40:41:00 01:81:F0:0D', {ok: true, value: 'A84041000181F00D'}],
    ['A84041000181F00', {ok: false, error: 'The DevEUI must be 16 characters, 0–9 and A–F.'}],
    ['G84041000181F00D', {ok: false, error: 'The DevEUI must be 16 characters, 0–9 and A–F.'}],
  ])('DevEUI %j', (typed, expected) => {
    expect(checkDevEui(typed)).toEqual(expected);
  });

  it.each([
    ['00112233-44556677-8899aabb-ccddeeff', true],
    ['00112233445566778899AABBCCDDEEF', false],
    ['00112233445566778899AABBCCDDEEFF0', false],
  ])('AppKey %j', (typed, ok) => {
    expect(checkAppKey(typed).ok).toBe(ok);
  });

  it('names: optional when adding, required when renaming, 60 at most', () => {
    expect(checkName('  ', false)).toEqual({ok: true, value: ''});
    expect(checkName('  ', true)).toEqual({ok: false, error: 'Enter a name.'});
    expect(checkName('x'.repeat(61), false)).toEqual({ok: false, error: 'Keep the name to 60 characters or fewer.'});
    expect(checkName(` ${'x'.repeat(60)} `, true).ok).toBe(true);
  });
});

describe('the catalog', () => {
  it('never offers a tracker', () => {
    const entries = catalogEntries({
      catalog: [
        {catalogId: 't1', role: 'tracker'},
        {catalogId: 't2', roles: ['door', 'tracker']},
        {catalogId: 'em', vendor: 'Milesight', model: 'EM300', label: 'Leak', switchable: 'yes'},
        {vendor: 'no id'},
      ],
    });
    expect(entries).toEqual([
      {catalogId: 'em', vendor: 'Milesight', model: 'EM300', label: 'Leak', roles: [], switchable: false},
    ]);
    expect(modelOptionLabel(entries[0] as never)).toBe('Milesight EM300 — Leak');
    expect(catalogEntries({catalog: [{catalogId: 't1', role: 'tracker'}]})).toEqual([]);
  });
});

describe('outlet switching', () => {
  const view = (on: boolean | null, state: string | null, want: 'on' | 'off' = 'on') =>
    readRelayView({
      on,
      command: state === null ? null : {id: 'c1', want, state, requestedAt: 100, expiresAt: 1000},
    });

  it.each([
    ['no command, outlet unknown', view(null, null), 500, 'idle', ['on', 'off'], null],
    ['no command, outlet on', view(true, null), 500, 'idle', ['off'], null],
    [
      'pending on',
      view(false, 'pending'),
      500,
      'pending',
      ['off'],
      'Turning on. This is sent after the outlet’s next check-in.',
    ],
    [
      'sent off',
      view(true, 'sent', 'off'),
      500,
      'sent',
      ['on'],
      'Sent to the outlet. Waiting for it to confirm it’s off.',
    ],
    [
      'sent, past its expiry, outlet unknown',
      view(null, 'sent'),
      1000,
      'expired',
      ['on', 'off'],
      'The outlet didn’t confirm in time.',
    ],
    ['confirmed on', view(true, 'confirmed'), 5000, 'confirmed', ['off'], 'The outlet confirmed it’s on.'],
    ['failed off', view(true, 'failed', 'off'), 5000, 'failed', ['off'], 'The outlet didn’t switch off.'],
  ])('%s', (_name, relay, now, state, buttons, line) => {
    if (!relay) throw new Error('no view');
    expect(effectiveState(relay, now)).toBe(state);
    expect(relayButtons(relay, now)).toEqual(buttons);
    expect(relayStatusLine(relay, now)).toBe(line);
  });

  it('a command without its times counts as none', () => {
    expect(readRelayView({on: true, command: {id: 'c', want: 'on', state: 'sent'}})?.command).toBeNull();
  });
});
