// "Marina services": the services a marina lists, what it says when it lists none or the vessel may
// not ask, and the way into each service's form and back.

import {screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import type {JsonRecord} from '../../base/json';
import {cloud, layHomePortCloud, mountHomePort, TERN} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import type {SocialRoute} from '../frame/social_route';
import {MarinaServices} from './MarinaServices';

layHomePortCloud();

function open(services: JsonRecord[], marinaName = 'Bay') {
  placesState(cloud).services.set('m1', {marinaName, services});
  const routes: SocialRoute[] = [];
  return {...mountHomePort(<MarinaServices vessel={TERN} marinaId="m1" go={(r) => routes.push(r)} />), routes};
}

describe('the list', () => {
  it('names each service with what it says of itself, opens its form and comes back', async () => {
    const {user} = open([
      {kind: 'pump_out', label: 'Pump-out', description: 'At the fuel dock', hours: '8–5', priceNote: 'Free'},
      {kind: 'laundry', label: 'Laundry', hours: 'Mornings'},
      {kind: 'spaceship', label: 'Rocket'},
    ]);
    expect(screen.getByText('Loading…')).toBeTruthy();
    const pump = await screen.findByRole('button', {name: /Pump-out/});
    expect(pump.textContent).toBe('Pump-outAt the fuel dock · 8–5 · Free');
    expect(screen.getByRole('button', {name: /Laundry/}).textContent).toBe('LaundryMornings');
    expect(screen.queryByText('Rocket')).toBeNull();

    await user.click(pump);
    expect(screen.getByRole('heading', {name: 'Pump-out'})).toBeTruthy();
    expect(screen.queryByRole('button', {name: /Laundry/})).toBeNull();
    await user.click(screen.getByRole('button', {name: '←'}));
    expect(screen.getByRole('button', {name: /Laundry/})).toBeTruthy();
  });

  it('a marina that lists none says so, and leads to the vessel’s requests', async () => {
    const {user, routes} = open([]);
    await screen.findByText('This marina has not listed any services yet.');
    await user.click(screen.getByRole('button', {name: 'My requests ›'}));
    expect(routes).toEqual([{segment: 'port', page: 'requests'}]);
  });

  it.each([
    [
      'a marina that has closed its services',
      {status: 200, body: {ok: true, available: false}},
      'Marina services are for boats berthed or staying at this marina.',
    ],
    ['a failure', {status: 500, body: {error: 'Services are down.'}}, 'Services are down.'],
  ])('%s reads as such', async (_, answer, sentence) => {
    cloud.failNext('GET /api/docks/services', answer);
    open([{kind: 'laundry', label: 'Laundry'}]);
    await screen.findByText(sentence);
    expect(screen.queryByRole('button', {name: /Laundry/})).toBeNull();
  });

  it('a request sent closes its form and says so, naming the marina when it has a name', async () => {
    const {user} = open([{kind: 'laundry', label: 'Laundry'}], '');
    await user.click(await screen.findByRole('button', {name: /Laundry/}));
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    await screen.findByText('Request sent to the marina. You’ll be notified as it moves along.');
    expect(screen.getByRole('button', {name: /Laundry/})).toBeTruthy();
  });
});

describe('who may ask', () => {
  it('a marina that is not the vessel’s says so', async () => {
    mountHomePort(<MarinaServices vessel={TERN} marinaId="elsewhere" go={() => {}} />);
    await screen.findByText('Marina services are for boats berthed or staying at this marina.');
  });
});
