// The valve's state from the cloud record and the hub's list: merging, faults and level, the day's
// volume and the usage of a poll.

import {describe, expect, it} from 'vitest';

import {
  addUsage,
  mergeServerState,
  readHubValve,
  readHubValveReading,
  sensorStateRecordId,
  usageDelta,
  valveFaultText,
  valveLevel,
  waterUsedToday,
} from './valve_state';

const none = {broken: null, leak: null, clog: null, cutoff: null};

describe('the cloud record', () => {
  it.each([
    ['D1', 'ovi_lt_x', 'linktap_D1'],
    [' a/b#c?d ', 'ovi_lt_x', 'linktap_a_b_c_d'],
    ['', 'ovi_lt_x', 'ovi_lt_x'],
    [undefined, '', 'unknown'],
  ])('names the record of %s', (linktap, id, expected) => {
    expect(sensorStateRecordId(linktap, id)).toBe(expected);
  });

  it('ignores a snapshot without a report time', () => {
    const before = {at: 5, isWatering: true};
    expect(mergeServerState(before, {watering: '0', at: ''})).toBe(before);
    expect(mergeServerState(null, {watering: '1', at: 0})).toBeNull();
  });

  it('keeps what a snapshot leaves out, replaces the run members and reads texts as numbers', () => {
    const first = mergeServerState(null, {
      at: '1000',
      watering: '1',
      flow: '7.5',
      battery: 80,
      cycleLitres: '12',
      runMode: 'washdown',
      rf: '1',
      leak: '0',
      alarm: 'noError',
      day: '2026-12-16',
      day_vol_l: '30.5',
    });
    expect(first).toMatchObject({at: 1000, isWatering: true, flow: 7.5, battery: 80, cycleLitres: 12, rfLinked: true});
    const second = mergeServerState(first, {at: 2000, watering: 'x', flow: '', signal: 'n/a'});
    expect(second).toMatchObject({at: 2000, isWatering: false, flow: 7.5, battery: 80, leak: false, dayVolL: 30.5});
    expect(second?.cycleLitres).toBeUndefined();
    expect(second?.runMode).toBeUndefined();
    expect(second?.signal).toBeUndefined();
  });

  it('gives the day’s volume only for today', () => {
    const now = Date.parse('2026-12-16T23:00:00Z');
    expect(waterUsedToday({day: '2026-12-16', dayVolL: 4}, now)).toBe(4);
    expect(waterUsedToday({day: '2026-12-15', dayVolL: 4}, now)).toBeNull();
    expect(waterUsedToday(null, now)).toBeNull();
  });
});

describe('faults and level', () => {
  it.each([
    [{...none}, undefined, true, null, 'warn'],
    [{...none}, undefined, false, null, 'ok'],
    [{...none}, undefined, null, null, 'none'],
    [{...none}, 'noError', false, null, 'ok'],
    [{...none}, 'lowBattery', false, 'lowBattery', 'crit'],
    [{...none, cutoff: true, broken: true, leak: false}, 'lowBattery', true, 'Broken, Cutoff, lowBattery', 'crit'],
  ] as const)('faults %o with alarm %s', (faults, alarm, isWatering, text, level) => {
    expect(valveFaultText({faults, alarm})).toBe(text);
    expect(valveLevel({faults, alarm, isWatering})).toBe(level);
  });
});

describe('the hub’s list', () => {
  it('finds the valve trimmed and without regard to case, and reads absent members as defaults', () => {
    const list = [{devId: 'other'}, {devId: ' Dev1 ', watering: '1', rf: '0', vol_l: '3.5', leak: 'x'}];
    const entry = readHubValve(list, 'dev1');
    expect(entry).not.toBeNull();
    const reading = readHubValveReading(entry ?? {});
    expect(reading).toMatchObject({watering: true, rf: false, meters: true, leak: null, vol_l: 3.5, cap_l: 0});
    expect(readHubValveReading({meters: '0'}).meters).toBe(false);
    expect(readHubValve(list, 'dev2')).toBeNull();
  });
});

describe('usage', () => {
  it.each([
    [null, 25, 0],
    [10, 14, 4],
    [40, 3, 3],
    [5, 5, 0],
  ])('from %s to %s litres counts %s', (previous, now, delta) => {
    expect(usageDelta(previous, now)).toBe(delta);
  });

  it('adds to the bucket of the local hour, and only what is positive', () => {
    const at = new Date(2026, 11, 16, 9, 42, 10).getTime();
    const key = new Date(2026, 11, 16, 9, 0, 0).toISOString();
    const once = addUsage({}, at, 2);
    expect(addUsage(once, at + 60000, 1.5)).toEqual({[key]: 3.5});
    expect(addUsage(once, at, 0)).toBe(once);
  });
});
