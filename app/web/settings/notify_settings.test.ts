// The Notifications tab's stored timings as the offline judgement and the screens read them: the
// offline thresholds with their floors and ceiling, the short-outage threshold, and the snooze.

import {describe, expect, it} from 'vitest';

import {readOfflineMinutes, readOutageMinutes, snoozedUntil} from './notify_settings';

describe('the stored timings', () => {
  it.each([
    ['device', '45', 360],
    ['hub', '45', 45],
    ['hub', '5', 10],
    ['hub', '', 360],
    ['device', 'soon', 360],
    ['hub', '-5', 360],
    ['hub', '20000', 10080],
    ['device', '20000', 10080],
  ] as const)('%s offline stored as %j reads %i', (kind, text, minutes) => {
    expect(readOfflineMinutes(kind, text)).toBe(minutes);
  });

  it.each([
    [null, 10],
    ['30', 30],
    ['0', 10],
    ['0.3', 1],
    ['5000', 1440],
  ] as const)('a short-outage threshold stored as %j reads %i', (text, minutes) => {
    expect(readOutageMinutes(text)).toBe(minutes);
  });

  it('reads a snooze only while it is ahead', () => {
    expect(snoozedUntil('1000', 2000)).toBeNull();
    expect(snoozedUntil('3000', 2000)).toBe(3000);
  });
});
