// Which events are floods, from the cases the hub and the desktop app's receiver are tested from
// too (common/testdata/alarm_events.json): the real devices' event names.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';

import {isAlarmCritical, isAlarmEvent} from './alarm_events';

interface AlarmCase {
  event: string;
  flood: boolean;
  why: string;
}

const shared = JSON.parse(
  readFileSync(resolve(import.meta.dirname, '../../../../common/testdata/alarm_events.json'), 'utf8'),
) as {cases: AlarmCase[]};

describe('a flood', () => {
  it.each(shared.cases.map((c) => [`${c.event} (${c.why})`, c] as const))('%s', (_name, c) => {
    expect(isAlarmEvent(c.event)).toBe(c.flood);
  });
});

describe('a device whose reports are alarms', () => {
  it.each<[unknown, boolean]>([
    ['Flood Sensor', true],
    ['Leak detector', true],
    ['Smoke Alarm', true],
    ['Environmental Sensor', false],
    ['Switch', false],
    [undefined, false],
  ])('%j', (role, critical) => {
    expect(isAlarmCritical(role)).toBe(critical);
  });
});
