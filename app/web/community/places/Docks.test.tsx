// A marina's docks in its About section: the way to the vessel's dock, starting one, joining one
// with its code or restarting an empty one; and a dock admin's invite code.

import {screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {bayDock, bayMarina, cloud, layHomePortCloud, mountPlace} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';

layHomePortCloud();

const bay = bayMarina();
const aDock = bayDock({vehicleIds: ['v1', 'v2']});

describe('a marina’s docks', () => {
  it('with a dock of the vessel’s there, lead to it and offer no other', async () => {
    const {user, routes} = mountPlace(bay, 'about', {myDocks: [aDock]});
    await user.click(screen.getByRole('button', {name: '🛟 A dock · 2 vessels ›'}));
    expect(routes).toEqual([{segment: 'port', page: 'place', kind: 'dock', id: 'd1', section: 'board'}]);
    expect(screen.queryByRole('button', {name: 'Start'})).toBeNull();
    expect(screen.queryByRole('button', {name: 'Join'})).toBeNull();
  });

  it('starts a dock under the name typed', async () => {
    const {user} = mountPlace(bay, 'about');
    const start = screen.getByRole('button', {name: 'Start'}) as HTMLButtonElement;
    expect(start.disabled).toBe(true);
    await user.type(screen.getByRole('textbox', {name: 'Start one'}), '  The wall ');
    await user.click(start);
    expect((await screen.findByRole('status')).textContent).toBe('Dock started.');
    expect(placesState(cloud).sent).toEqual([{op: 'create', body: {vid: 'v1', marinaId: 'm1', dockLabel: 'The wall'}}]);
  });

  it('joins a dock with its code, typed in any case', async () => {
    const {user} = mountPlace(bay, 'about');
    const field = screen.getByRole('textbox', {name: 'Or join with a code'}) as HTMLInputElement;
    const join = screen.getByRole('button', {name: 'Join'}) as HTMLButtonElement;
    await user.type(field, 'dk7');
    expect(field.value).toBe('DK7');
    expect(join.disabled).toBe(true);
    await user.type(field, 'qx');
    await user.click(join);
    expect((await screen.findByRole('status')).textContent).toBe('Joined the dock.');
    expect(placesState(cloud).sent).toEqual([{op: 'join', body: {vid: 'v1', code: 'DK7QX'}}]);
  });

  it.each([
    [{status: 404, body: {error: 'No dock has that code.'}}, 'No dock has that code.'],
    [{status: 500, body: {}}, 'Failed (500)'],
  ])('a refused join %j reads %s', async (answer, sentence) => {
    cloud.failNext('POST /api/docks/join', answer);
    const {user} = mountPlace(bay, 'about');
    await user.type(screen.getByRole('textbox', {name: 'Or join with a code'}), 'ABCD');
    await user.click(screen.getByRole('button', {name: 'Join'}));
    expect((await screen.findByRole('status')).textContent).toBe(sentence);
  });
});

describe('the marina’s empty docks', () => {
  const place = bay;

  it('offers a dock nobody is on to restart or to share, and says who restarted it', async () => {
    placesState(cloud).docks.set('m1', [
      {dockId: 'd_a', name: 'A dock', restartable: true, vessels: 0},
      {dockId: 'd_staff', name: 'Staff pontoon', restartable: true, vessels: 0, staffed: true},
      {dockId: 'd_held', name: 'Held dock', restartable: true, vessels: 0, held: true},
      {dockId: 'd_busy', name: 'The wall', restartable: true, vessels: 2},
    ]);
    const {user} = mountPlace(place, 'about');
    const row = (await screen.findByText('🛟 A dock')).parentElement as HTMLElement;
    for (const other of ['Staff pontoon', 'Held dock', 'The wall'])
      expect(screen.queryByText(`🛟 ${other}`)).toBeNull();

    await user.click(within(row).getByRole('button', {name: 'Share a join code'}));
    await within(row).findByText('Code: DK7QX');
    await user.click(within(row).getByRole('button', {name: 'No boats here yet — restart this dock'}));
    await screen.findByText('You restarted A dock.');
    expect(screen.queryByText('🛟 A dock')).toBeNull();
    expect(placesState(cloud).sent.map(({op, body}) => [op, body])).toEqual([
      ['invite', {vid: 'v1', dockId: 'd_a'}],
      ['restart', {vid: 'v1', dockId: 'd_a'}],
    ]);
  });
});

describe('a dock’s invite code', () => {
  it('an admin gets the code to give another boat', async () => {
    placesState(cloud).docks.set('m1', [{dockId: 'd1', name: 'A dock'}]);
    const {user} = mountPlace({...aDock, adminVids: ['v1']}, 'about');
    await user.click(screen.getByRole('button', {name: 'Get a dock code'}));
    await screen.findByText('Code: DK7QX');
    expect(placesState(cloud).sent).toEqual([{op: 'invite', body: {vid: 'v1', dockId: 'd1'}}]);
  });

  it('a code the service will not give says so', async () => {
    const {user} = mountPlace({...aDock, adminVids: ['v1']}, 'about');
    await user.click(screen.getByRole('button', {name: 'Get a dock code'}));
    expect((await screen.findByRole('status')).textContent).toBe('Could not get a code.');
    expect(screen.queryByText(/^Code:/)).toBeNull();
  });
});
