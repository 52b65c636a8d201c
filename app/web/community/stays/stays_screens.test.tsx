import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {CommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {MarinaServices, MyRequests} from './ServicesScreens';
import {MyStays} from './StaysScreens';

let cloud: FakeCloud;
let stopSession = () => {};
const vessel: CommunityVessel = {vid: 'v1', name: 'Tern', isDemo: false, uid: 'ann', can: () => true, isCoOwner: true};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  stopSession = provideCloudSession({uid: () => 'ann', idToken: async () => ACCOUNTS.ann.idToken});
});
afterEach(() => stopSession());

const withCloud = (node: React.ReactNode) => (
  <CommunityCloud.Provider value={{workerBase: cloud.origin}}>{node}</CommunityCloud.Provider>
);

describe('stays and services', () => {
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
    render(withCloud(<MyStays vessel={vessel} go={() => {}} now={() => new Date('2030-05-01T12:00').getTime()} />));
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

  it('a fuel delivery of 0 gallons is refused before sending; a good one is sent', async () => {
    placesState(cloud).services.set('m1', {
      marinaName: 'Bay',
      services: [
        {kind: 'fuel_delivery', label: 'Fuel dock', schedule: 'none', hours: '8–5', priceNote: 'At the pump price'},
      ],
    });
    const user = userEvent.setup();
    render(withCloud(<MarinaServices vessel={vessel} marinaId="m1" go={() => {}} />));
    await user.click(await screen.findByRole('button', {name: /Fuel dock/}));
    await user.selectOptions(screen.getByRole('combobox', {name: 'Fuel type'}), 'diesel');
    await user.type(screen.getByRole('spinbutton', {name: 'Gallons'}), '0');
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    expect(screen.getByRole('status').textContent).toBe('Gallons must be a number from 1 to 5000.');
    expect(placesState(cloud).sent).toEqual([]);
    await user.clear(screen.getByRole('spinbutton', {name: 'Gallons'}));
    await user.type(screen.getByRole('spinbutton', {name: 'Gallons'}), '40');
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    await screen.findByText('Request sent to Bay. You’ll be notified as it moves along.');
    expect(placesState(cloud).sent[0]?.body).toEqual({
      vid: 'v1',
      marinaId: 'm1',
      kind: 'fuel_delivery',
      details: '',
      fields: {fuel: 'diesel', gallons: '40'},
    });
  });

  it('a marina that is not the vessel’s says so', async () => {
    render(withCloud(<MarinaServices vessel={vessel} marinaId="elsewhere" go={() => {}} />));
    await screen.findByText('Marina services are for boats berthed or staying at this marina.');
  });

  it('shows a request’s progress list and its details line', async () => {
    placesState(cloud).requests = [
      {
        id: 'r1',
        marinaName: 'Bay',
        kind: 'fuel_delivery',
        kindLabel: 'Fuel',
        status: 'acknowledged',
        createdAt: 1,
        fields: {fuel: 'diesel'},
        priority: 'urgent',
      },
    ];
    render(withCloud(<MyRequests vessel={vessel} go={() => {}} focus={null} />));
    const list = await screen.findByRole('list', {name: 'Progress'});
    expect(
      within(list)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['✓ Requested', '● Acknowledged', '○ Scheduled', '○ In progress', '○ Done']);
    expect(screen.getByText('Urgent · Fuel: Diesel')).toBeTruthy();
  });
});
