// Moving between screens and the screen trail.

import {beforeEach, describe, expect, it} from 'vitest';

import {clearScreenTrail, screenTrail} from '../base/screen_trail';
import {
  leaveWatchMode,
  navigateTo,
  navigation,
  openScreen,
  recordShown,
  screenName,
  setCommunityPath,
  shownView,
  startNavigation,
} from './navigation';

beforeEach(() => {
  startNavigation('', false);
  clearScreenTrail();
});

describe('the start', () => {
  it.each([
    ['', false, {view: 'systems', section: 'dashboard', tab: 'vehicle'}],
    ['', true, {view: 'friends', section: 'dashboard', tab: 'vehicle'}],
    ['?view=batteries', false, {view: 'systems', section: 'power', tab: 'vehicle'}],
    ['?view=crew&x=1', false, {view: 'settings', section: 'dashboard', tab: 'crew'}],
    ['?view=nowhere', false, {view: 'systems', section: 'dashboard', tab: 'vehicle'}],
  ])('"%s" (community only: %s)', (query, communityOnly, expected) => {
    startNavigation(query, communityOnly);
    expect(navigation()).toMatchObject(expected);
  });
});

describe('moving', () => {
  it('opens a section or tab with its view, and ignores unknown words', () => {
    expect(navigateTo('devices')).toBe(true);
    expect(navigation()).toMatchObject({view: 'settings', tab: 'devices'});
    expect(navigateTo('bridge')).toBe(false);
    expect(navigation().view).toBe('settings');
  });

  it('remembers the view quiet mode was opened from, for its exit', () => {
    openScreen('alerts');
    openScreen('quiet');
    openScreen('quiet');
    expect(navigation().quietFrom).toBe('alerts');
  });

  it.each([
    // opened from, the watch screens passed through, where it returns
    [{view: 'systems', section: 'presence'}, ['away'], {view: 'systems', section: 'presence'}],
    [{view: 'systems', section: 'dashboard'}, ['anchor', 'quiet', 'anchor'], {view: 'systems', section: 'dashboard'}],
    [{view: 'trips'}, ['underway'], {view: 'trips'}],
    [{view: 'settings'}, ['away', 'anchor'], {view: 'settings'}],
  ] as const)('leaves a watch screen for where it was opened from: %o through %o', (from, through, back) => {
    openScreen(from.view, 'section' in from ? from.section : undefined);
    for (const view of through) openScreen(view);
    leaveWatchMode();
    expect(navigation()).toMatchObject(back);
  });

  it('leaves a watch screen the start link opened for the Location section', () => {
    startNavigation('?view=away', false);
    leaveWatchMode();
    expect(navigation()).toMatchObject({view: 'systems', section: 'location'});
  });

  it('shows a community-only user the community in place of what they may not open', () => {
    expect(shownView('alerts', true)).toBe('friends');
    expect(shownView('trip-settings', true)).toBe('trip-settings');
    expect(shownView('alerts', false)).toBe('alerts');
  });
});

describe('the screen trail', () => {
  it('names screens with their section, tab or community path, and skips a repeat', () => {
    openScreen('systems', 'flood');
    recordShown(navigation(), 'systems', 1);
    recordShown(navigation(), 'systems', 2);
    openScreen('settings', undefined, 'crew');
    recordShown(navigation(), 'settings', 3);
    openScreen('friends');
    setCommunityPath('friends/Ann Smith/chat/thread-2');
    recordShown(navigation(), 'friends', 4);
    expect(screenTrail()).toEqual([
      {t: 1, screen: 'systems:flood'},
      {t: 3, screen: 'settings:crew'},
      {t: 4, screen: 'friends:friends/chat'},
    ]);
    expect(screenName(navigation(), 'help')).toBe('help');
  });

  it('keeps the last ten', () => {
    for (let i = 0; i < 12; i++) recordShown(navigation(), i % 2 === 0 ? 'help' : 'account', i);
    expect(screenTrail()).toHaveLength(10);
    expect(screenTrail()[0]?.t).toBe(2);
  });
});
