// "My stays": the vessel's slip requests, stays and away windows with their state, cancelling a
// request or withdrawing an away window after a second ask, and a list that cannot be had.

import {screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';
import {cloud, layHomePortCloud, mountHomePort, TERN} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import type {SocialRoute} from '../frame/social_route';
import {MyStays} from './MyStays';

layHomePortCloud();

const NOW = new Date('2030-05-01T12:00').getTime();

function open() {
  const routes: SocialRoute[] = [];
  return {...mountHomePort(<MyStays vessel={TERN} go={(r) => routes.push(r)} now={() => NOW} />), routes};
}

const chip = () => document.querySelector('.status-chip') as HTMLElement;

describe('the list', () => {
  it('a vessel without stays says where to ask for one, and leads back to Home Port', async () => {
    const {user, routes} = open();
    await screen.findByText(
      'No slip requests yet. A marina that takes visiting boats offers “Request a slip” on its page.',
    );
    await user.click(screen.getByRole('button', {name: '‹ Home Port'}));
    expect(routes).toEqual([{segment: 'port', page: 'home'}]);
  });

  it('a list that cannot be had says so, and not that there are no stays', async () => {
    cloud.failNext('GET /api/docks/stays/mine', {status: 500, body: {error: 'boom'}});
    open();
    expect((await screen.findByRole('status')).textContent).toBe('Could not load your stays.');
    expect(screen.queryByText(/No slip requests yet/)).toBeNull();
  });

  it.each([
    ['requested', 'pending', 'Cancel'],
    ['confirmed', 'good', 'Cancel'],
    ['away', 'good', 'Withdraw'],
    ['arrived', 'good', null],
    ['departed', 'muted', null],
    ['cancelled', 'muted', null],
    ['declined', 'bad', null],
  ])('a %s stay reads in the %s tone, and %s is offered', async (state, tone, offered) => {
    placesState(cloud).stays = [{id: 's1', marinaId: 'm2', arrive: '2030-06-03', depart: '2030-06-07', state}];
    open();
    await screen.findByText('⚓ Marina');
    expect(chip().className).toBe(`status-chip community-tone-${tone}`);
    const card = chip().parentElement as HTMLElement;
    expect(
      within(card)
        .queryAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(offered ? [offered] : []);
  });
});

describe('withdrawing an away window', () => {
  const away = () => {
    placesState(cloud).stays = [
      {id: 'w1', marinaId: 'm1', marinaName: 'Bay', arrive: '2030-06-03', depart: '2030-06-07', state: 'away'},
    ];
  };

  it('asks once more, sends it, says so and shows the list read again', async () => {
    away();
    const {user} = open();
    await user.click(await screen.findByRole('button', {name: 'Withdraw'}));
    const dialog = screen.getByRole('alertdialog', {name: 'Withdraw this away window?'});
    await user.click(within(dialog).getByRole('button', {name: 'Yes, withdraw'}));
    expect((await screen.findByRole('status')).textContent).toBe('Away window withdrawn.');
    expect(placesState(cloud).sent).toEqual([
      {op: 'stays/away-cancel', body: {vid: 'v1', marinaId: 'm1', stayId: 'w1'}},
    ]);
    await waitFor(() => expect(chip().textContent).toBe('Cancelled'));
  });

  it('a refused withdrawal says so', async () => {
    away();
    cloud.failNext('POST /api/docks/stays/away-cancel', {status: 409, body: {error: 'Too late.'}});
    const {user} = open();
    await user.click(await screen.findByRole('button', {name: 'Withdraw'}));
    await user.click(screen.getByRole('button', {name: 'Yes, withdraw'}));
    expect((await screen.findByRole('status')).textContent).toBe('Could not cancel that.');
    expect(chip().textContent).toBe('Away');
  });
});

describe('in their order', () => {
  it('lists stays in their order and cancels a request', async () => {
    placesState(cloud).stays = [
      {
        id: 's1',
        marinaName: 'Bay',
        arrive: '2030-06-03',
        depart: '2030-06-07',
        state: 'declined',
        declineReason: 'Full up',
      },
      {id: 's2', marinaName: 'Bay', arrive: '2030-07-01', depart: '2030-07-02', state: 'requested'},
    ];
    const user = userEvent.setup();
    mountHomePort(<MyStays vessel={TERN} go={() => {}} now={() => new Date('2030-05-01T12:00').getTime()} />);
    const cards = await screen.findAllByText('⚓ Bay');
    expect(cards.map((c) => c.parentElement?.querySelector('.status-chip')?.textContent)).toEqual([
      'Requested',
      'Declined',
    ]);
    expect(screen.getByText('Jul 1 – Jul 2 · 1 night')).toBeTruthy();
    expect(screen.getByText('“Full up”')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Cancel'}));
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', {name: 'Yes, cancel'}));
    await screen.findByText('Request cancelled.');
    expect(placesState(cloud).sent.at(-1)).toEqual({op: 'stays/cancel', body: {vid: 'v1', marinaId: '', stayId: 's2'}});
  });
});

describe('services from a stay', () => {
  it('a confirmed stay that covers today offers Services; a later one does not', async () => {
    placesState(cloud).stays = [
      {id: 's1', marinaId: 'm1', marinaName: 'Bay', arrive: '2030-05-01', depart: '2030-05-03', state: 'confirmed'},
      {id: 's2', marinaId: 'm2', marinaName: 'Cove', arrive: '2030-05-10', depart: '2030-05-12', state: 'confirmed'},
    ];
    const routes: unknown[] = [];
    const user = userEvent.setup();
    mountHomePort(
      <MyStays vessel={TERN} go={(r) => routes.push(r)} now={() => new Date('2030-05-02T12:00').getTime()} />,
    );
    await user.click(await screen.findByRole('button', {name: 'Services'}));
    expect(screen.getAllByRole('button', {name: 'Services'})).toHaveLength(1);
    expect(routes).toEqual([{segment: 'port', page: 'services', marinaId: 'm1'}]);
  });
});
