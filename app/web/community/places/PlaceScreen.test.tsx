// A place's screen: its header, the way back from a dock to its marina and on to the vessel's own
// dock, and the sections it moves between.

import {screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {bayDock, bayMarina, layHomePortCloud, mountPlace} from '../../testing/community_home_port';
import {PLACE_SECTIONS} from '../frame/social_route';
import {readPlace} from './place_model';

layHomePortCloud();

const bay = bayMarina({vehicleIds: ['v1', 'v2', 'v3']});
const aDock = bayDock({vehicleIds: ['v1', 'v2']});

describe('the header', () => {
  it('a marina names itself and its boats, and leads to the vessel’s dock there', async () => {
    const {user, routes} = mountPlace(bay, 'board', {myDocks: [aDock]});
    expect(screen.getByRole('heading', {level: 2}).textContent).toBe('⚓ Bay');
    expect(screen.getByText('3 vessels')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Your dock · A dock · 2 vessels ›'}));
    expect(routes).toEqual([{segment: 'port', page: 'place', kind: 'dock', id: 'd1', section: 'board'}]);
  });

  it('a dock leads back to its marina, and offers no dock of its own', async () => {
    const {user, routes} = mountPlace(aDock, 'board', {myDocks: [aDock], marina: bay});
    expect(screen.getByRole('heading', {level: 2}).textContent).toBe('🛟 A dock');
    expect(screen.queryByRole('button', {name: /Your dock/})).toBeNull();
    await user.click(screen.getByRole('button', {name: '‹ Bay'}));
    expect(routes).toEqual([{segment: 'port', page: 'place', kind: 'marina', id: 'm1', section: 'board'}]);
  });

  it('a marina without the vessel’s dock offers none', () => {
    mountPlace(bay, 'board', {myDocks: [readPlace('dock', 'd9', {dockLabel: 'Far', marinaId: 'm9'})]});
    expect(screen.queryByRole('button', {name: /Your dock/})).toBeNull();
  });
});

describe('the sections', () => {
  it.each(PLACE_SECTIONS)('open on %s, the section is marked and each other one is a step away', async (section) => {
    const {user, routes} = mountPlace(bay, section);
    const nav = screen.getByRole('navigation', {name: 'Bay'});
    const current = [...nav.querySelectorAll('[aria-current="page"]')].map((b) => b.textContent?.toLowerCase());
    expect(current).toEqual([section]);
    for (const label of ['Board', 'Roster', 'Chat', 'About']) {
      await user.click(screen.getByRole('button', {name: label}));
    }
    expect(routes.map((r) => (r.segment === 'port' && r.page === 'place' ? [r.kind, r.id, r.section] : r))).toEqual([
      ['marina', 'm1', 'board'],
      ['marina', 'm1', 'roster'],
      ['marina', 'm1', 'chat'],
      ['marina', 'm1', 'about'],
    ]);
  });

  it('a dock’s sections are named by its marina and its label', () => {
    mountPlace(aDock, 'roster', {marina: bay});
    expect(screen.getByRole('navigation', {name: 'Bay · A dock'})).toBeTruthy();
  });
});
