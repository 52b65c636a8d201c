// "My stays": the vessel's slip requests, stays and away windows with their state, cancelling a
// request or withdrawing an away window after a second ask, and a list that cannot be had.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {placesState} from '../../testing/fake_cloud/routes/places';
import {cloud, layHomePortCloud, mountHomePort, TERN} from '../../testing/home_port';
import type {SocialRoute} from '../frame/social_route';
import {MyStays} from './StaysScreens';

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

  it('a list that cannot be had says so', async () => {
    cloud.failNext('GET /api/docks/stays/mine', {status: 500, body: {error: 'boom'}});
    open();
    expect((await screen.findByRole('status')).textContent).toBe('Could not load your stays.');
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
