// The live feed's pieces without a page: the reply and heartbeat readers, the long-poll loop's
// spacing and back-offs, and the lease loop's renewals, pauses and idle limit, on fake time.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import type {GpsLiveAnswer} from '../../hub/hub_client';
import type {LeaseAnswer} from '../../hub/hub_watch';
import {createLeaseLoop} from './lease_loop';
import {createLivePoller} from './live_poller';
import {readHeartbeat, readLiveReply} from './live_reply';

describe('a live reply', () => {
  it.each([
    ['a fix with its time', {fix: {lat: 50, lon: -4, at: 7, acc: 3}}, {lat: 50, lon: -4, at: 7, acc: 3}],
    ['numeric texts and ts', {fix: {lat: '50.5', lon: '-4', ts: '9'}}, {lat: 50.5, lon: -4, at: 9}],
    ['a reply that is the fix, without a time', {lat: 1, lon: 2, acc: -1}, {lat: 1, lon: 2, at: 100}],
    ['the hub’s fix, as old as it says', {fix: {lat: 1, lon: 2, fixAgeS: 3}, seq: 4}, {lat: 1, lon: 2, at: -2900}],
    // The hub's verdict on the fix, beside it in the reply, goes with it.
    [
      'a fix the hub does not trust',
      {fix: {lat: 50, lon: -4, at: 7, acc: null}, seq: 3, unreliable: true},
      {lat: 50, lon: -4, at: 7, unreliable: true},
    ],
    [
      'a fix the hub trusts',
      {fix: {lat: 50, lon: -4, at: 7, acc: 4}, unreliable: false},
      {lat: 50, lon: -4, at: 7, acc: 4},
    ],
    [
      'a reply that is the fix, not trusted',
      {lat: 1, lon: 2, at: 3, unreliable: 'true'},
      {lat: 1, lon: 2, at: 3, unreliable: true},
    ],
    [
      'an accuracy that is not finite',
      {fix: {lat: 50, lon: -4, at: 7, acc: 'inf'}},
      {lat: 50, lon: -4, at: 7, unreliable: true},
    ],
    ['latitude 0 and longitude 0', {fix: {lat: 0, lon: 0, at: 1}}, null],
    ['out of range', {fix: {lat: 91, lon: 0, at: 1}}, null],
    ['nothing', {}, null],
  ])('%s', (_name, reply, fix) => {
    expect(readLiveReply(reply, 100).fix).toEqual(fix);
  });

  it('reads the heartbeat by either name', () => {
    expect(readLiveReply({heartbeat: {at: 5, fixValid: 'true', sig: '123'}}, 0).hb).toEqual({
      at: 5,
      fixValid: true,
      unreliable: false,
      sig: '123',
    });
    expect(readLiveReply({hb: {at: 5, anchorsig: 77, sats: '9', inside: 1}}, 0).hb).toEqual({
      at: 5,
      fixValid: false,
      unreliable: true,
      sig: '77',
      sats: 9,
      inside: true,
    });
  });

  it.each([
    ['17 digits', {at: 1, sig: '12345678901234567'}, '0'],
    ['16 digits', {at: 1, sig: '1234567890123456'}, '1234567890123456'],
    ['not digits', {at: 1, sig: '12a'}, '0'],
  ])('a signature of %s reads %s', (_name, value, sig) => {
    expect(readHeartbeat(value, 0)?.sig).toBe(sig);
  });

  it('needs a time: its own or the fallback', () => {
    expect(readHeartbeat({fixValid: true}, 0)).toBeNull();
    expect(readHeartbeat({fixValid: true}, 42)?.at).toBe(42);
  });
});

describe('the live poller', () => {
  beforeEach(() => void vi.useFakeTimers({now: 0}));
  afterEach(() => void vi.useRealTimers());

  function poller(answers: GpsLiveAnswer[]) {
    const sinces: (number | undefined)[] = [];
    const fixes: number[] = [];
    const made = createLivePoller({
      poll: async (since) => {
        sinces.push(since);
        return answers.shift() ?? {kind: 'empty'};
      },
      onFix: (fix) => fixes.push(fix.at),
      onHeartbeat: () => {},
    });
    return {made, sinces, fixes};
  }

  it('polls at once when wanted, then 2 s after each answer began, naming the revision it has', async () => {
    const {made, sinces, fixes} = poller([
      {kind: 'data', body: {fix: null, seq: 0, state: 'unarmed'}},
      {kind: 'data', body: {fix: {lat: 1, lon: 1, at: 500}, seq: 1}},
      {kind: 'empty'},
      // An answer that names no revision: the next request names none either.
      {kind: 'data', body: {fix: {lat: 1, lon: 1, at: 900}}},
    ]);
    expect(sinces).toEqual([]);
    made.setActive(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(sinces).toEqual([undefined]);
    await vi.advanceTimersByTimeAsync(1999);
    expect(sinces).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    // The hub's count of fixes begins at 0, and 0 is named too; a fix time never is.
    expect(sinces).toEqual([undefined, 0]);
    await vi.advanceTimersByTimeAsync(6000);
    expect(sinces).toEqual([undefined, 0, 1, 1, undefined]);
    expect(fixes).toEqual([500, 900]);
    made.stop();
  });

  it.each([
    ['unreachable', {kind: 'unreachable'}, 60000],
    ['not offered', {kind: 'unsupported'}, 600000],
    ['refused', {kind: 'refused'}, 600000],
  ] as const)('waits after %s', async (_name, answer, delay) => {
    const {made, sinces} = poller([answer]);
    made.setActive(true);
    await vi.advanceTimersByTimeAsync(delay - 1);
    expect(sinces).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sinces).toHaveLength(2);
    made.stop();
  });

  it('pauses while the page is hidden and polls at once when it is shown', async () => {
    const {made, sinces} = poller([]);
    made.setActive(true);
    await vi.advanceTimersByTimeAsync(0);
    made.setVisible(false);
    await vi.advanceTimersByTimeAsync(60000);
    expect(sinces).toHaveLength(1);
    made.setVisible(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(sinces).toHaveLength(2);
    made.stop();
    await vi.advanceTimersByTimeAsync(60000);
    expect(made.polls).toBe(2);
  });
});

describe('the lease loop', () => {
  beforeEach(() => void vi.useFakeTimers({now: 1_000_000}));
  afterEach(() => void vi.useRealTimers());

  function loop(answer: LeaseAnswer = {ok: true, leaseUntil: 1}) {
    const made = createLeaseLoop({send: async () => answer, onAnswer: () => {}});
    return made;
  }

  it('renews once a minute while active', async () => {
    const made = loop();
    made.setActive(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(made.sends).toBe(1);
    await vi.advanceTimersByTimeAsync(60000 * 3);
    expect(made.sends).toBe(4);
    made.stop();
  });

  it('asks nothing while the window is blurred, and at once on focus when the last is a minute old', async () => {
    const made = loop();
    made.setActive(true);
    await vi.advanceTimersByTimeAsync(0);
    made.setFocused(false);
    await vi.advanceTimersByTimeAsync(5 * 60000);
    expect(made.sends).toBe(1);
    made.setFocused(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(made.sends).toBe(2);
    made.stop();
  });

  it('backs off to five minutes after a refusal', async () => {
    const made = loop({ok: false, reason: 'error'});
    made.setActive(true);
    await vi.advanceTimersByTimeAsync(299999);
    expect(made.sends).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(made.sends).toBe(2);
    made.stop();
  });

  it('stops renewing after an hour without interaction, and renews at once on the next', async () => {
    const made = loop();
    made.setActive(true);
    await vi.advanceTimersByTimeAsync(3 * 3600000);
    // The sends of the first hour, then nothing.
    expect(made.sends).toBe(60);
    made.interaction();
    await vi.advanceTimersByTimeAsync(0);
    expect(made.sends).toBe(61);
    made.stop();
  });
});
