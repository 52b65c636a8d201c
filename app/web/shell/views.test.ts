// The link table and the frame of each view.

import {describe, expect, it} from 'vitest';

import {FRAMES, readLink} from './views';

describe('readLink', () => {
  it.each([
    ['batteries', {view: 'systems', section: 'power'}],
    ['overview', {view: 'systems', section: 'dashboard'}],
    ['cameras', {view: 'systems', section: 'dashboard'}],
    ['high_water', {view: 'systems', section: 'flood'}],
    ['modem', {view: 'systems', section: 'connectivity'}],
    ['gps', {view: 'systems', section: 'location'}],
    ['social', {view: 'friends'}],
    ['trip_settings', {view: 'trip-settings'}],
    ['sharing', {view: 'settings', tab: 'crew'}],
    ['vehicles', {view: 'settings', tab: 'vehicle'}],
    ['devices', {view: 'settings', tab: 'devices'}],
    ['accounts', {view: 'account'}],
    ['anchor_watch', {view: 'anchor'}],
    ['underway-mode', {view: 'underway'}],
    ['away_mode', {view: 'away'}],
    ['quiet-mode', {view: 'quiet'}],
    ['help_support', {view: 'help'}],
  ])('"%s"', (word, target) => {
    expect(readLink(word)).toEqual(target);
  });

  it('ignores a word it does not know', () => {
    expect(readLink('bridge')).toBeNull();
    expect(readLink('')).toBeNull();
    expect(readLink(null)).toBeNull();
  });

  it('frames the full-screen modes without header or tab bar', () => {
    for (const view of ['anchor', 'underway', 'away', 'quiet'] as const) {
      expect(FRAMES[view]).toEqual({header: false, fullScreen: true, tab: null});
    }
    expect(FRAMES.alerts.tab).toBe('systems');
    expect(FRAMES['trip-settings']).toEqual({header: false, fullScreen: false, tab: 'trips'});
  });
});
