// "My requests": each request's card with its details, cancelling one while the marina has not
// started on it, its messages opened and closed, and a request asked for by a link brought into view.

import {screen, waitFor, within} from '@testing-library/react';
import {afterEach, describe, expect, it, onTestFinished} from 'vitest';
import {cloud, layHomePortCloud, mountHomePort, TERN} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import type {SocialRoute} from '../frame/social_route';
import {MyRequests} from './MyRequests';

layHomePortCloud();
afterEach(() => {
  delete (HTMLElement.prototype as Partial<HTMLElement>).scrollIntoView;
});

function open(focus: string | null = null) {
  const routes: SocialRoute[] = [];
  return {...mountHomePort(<MyRequests vessel={TERN} go={(r) => routes.push(r)} focus={focus} />), routes};
}

const card = (heading: string) => screen.getByText(heading).closest('.glass-card') as HTMLElement;
const requestsRead = () => cloud.calls.filter((c) => c.path === '/api/docks/requests/mine').length;

describe('the list', () => {
  it('a vessel without requests says where to make one, and leads back to Home Port', async () => {
    const {user, routes} = open();
    expect(screen.getByText('Loading…')).toBeTruthy();
    await screen.findByText(
      'No service requests yet. A marina that offers services lists them under “Marina services”.',
    );
    await user.click(screen.getByRole('button', {name: '‹ Home Port'}));
    expect(routes).toEqual([{segment: 'port', page: 'home'}]);
  });

  it('a card names the service and the marina, its state, when it was asked and wanted, and its price', async () => {
    placesState(cloud).requests = [
      {
        id: 'r1',
        marinaId: 'm1',
        kindLabel: 'Fuel',
        status: 'scheduled',
        createdAt: new Date('2030-06-01T09:00').getTime(),
        wantedAt: new Date('2030-06-02T10:00').getTime(),
        scheduledAt: new Date('2030-06-02T11:00').getTime(),
        deliverToBoat: true,
        fields: {gallons: '40'},
        priceNote: '$4.10 a gallon',
      },
    ];
    open();
    await screen.findByText('Fuel · Marina');
    const r1 = card('Fuel · Marina');
    expect(within(r1).getByText('Scheduled', {selector: '.status-chip'})).toBeTruthy();
    expect(within(r1).getByText(/^Requested /)).toBeTruthy();
    expect(within(r1).getByText(/^Wanted .+ · Scheduled .+ · To the boat · Gallons: 40$/)).toBeTruthy();
    expect(within(r1).getByText('$4.10 a gallon')).toBeTruthy();
    expect(within(r1).queryByRole('img', {name: 'New message'})).toBeNull();
  });

  it.each([
    ['new', true],
    ['acknowledged', true],
    ['scheduled', true],
    ['in_progress', false],
    ['done', false],
    ['declined', false],
    ['cancelled', false],
  ])('a request %s may be cancelled: %s', async (status, cancellable) => {
    placesState(cloud).requests = [{id: 'r1', marinaId: 'm1', marinaName: 'Bay', kindLabel: 'Laundry', status}];
    open();
    await screen.findByText('Laundry · Bay');
    expect(screen.queryByRole('button', {name: 'Cancel'}) !== null).toBe(cancellable);
  });
});

describe('cancelling', () => {
  const one = () => {
    placesState(cloud).requests = [{id: 'r1', marinaId: 'm1', marinaName: 'Bay', kindLabel: 'Laundry', status: 'new'}];
  };

  it('asks once more, sends it, says so and reads the list again; Keep it keeps it', async () => {
    one();
    const {user} = open();
    await user.click(await screen.findByRole('button', {name: 'Cancel'}));
    await user.click(
      within(screen.getByRole('alertdialog', {name: 'Cancel this request?'})).getByRole('button', {name: 'Keep it'}),
    );
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(placesState(cloud).sent).toEqual([]);

    await user.click(screen.getByRole('button', {name: 'Cancel'}));
    await user.click(screen.getByRole('button', {name: 'Yes, cancel'}));
    expect((await screen.findByRole('status')).textContent).toBe('Request cancelled.');
    expect(placesState(cloud).sent).toEqual([
      {op: 'requests/cancel', body: {vid: 'v1', marinaId: 'm1', requestId: 'r1'}},
    ]);
    await waitFor(() => expect(requestsRead()).toBe(2));
  });

  it('a refused cancel says so and keeps the list', async () => {
    one();
    cloud.failNext('POST /api/docks/requests/cancel', {status: 409, body: {error: 'Already started.'}});
    const {user} = open();
    await user.click(await screen.findByRole('button', {name: 'Cancel'}));
    await user.click(screen.getByRole('button', {name: 'Yes, cancel'}));
    expect((await screen.findByRole('status')).textContent).toBe('Could not cancel that.');
    expect(requestsRead()).toBe(1);
  });
});

describe('messages', () => {
  const two = () => {
    placesState(cloud).requests = [
      {id: 'r1', marinaId: 'm1', marinaName: 'Bay', kindLabel: 'Laundry', status: 'new', createdAt: 2},
      {id: 'r2', marinaId: 'm1', marinaName: 'Bay', kindLabel: 'Pump-out', status: 'new', createdAt: 1},
    ];
  };

  it('open and close under their request, one request at a time', async () => {
    two();
    const {user} = open();
    await screen.findByText('Laundry · Bay');
    await user.click(within(card('Laundry · Bay')).getByRole('button', {name: 'Messages'}));
    expect(within(card('Laundry · Bay')).getByRole('button', {name: 'Hide messages'})).toBeTruthy();
    await user.click(within(card('Pump-out · Bay')).getByRole('button', {name: 'Messages'}));
    expect(within(card('Laundry · Bay')).getByRole('button', {name: 'Messages'})).toBeTruthy();
    await user.click(within(card('Pump-out · Bay')).getByRole('button', {name: 'Hide messages'}));
    expect(screen.queryByRole('button', {name: 'Hide messages'})).toBeNull();
  });

  it('a request a link names is brought into view once, with its messages open', async () => {
    two();
    // jsdom lays nothing out and has no scrolling: note which card asks to be shown.
    const scrolled: string[] = [];
    const scrollIntoView = HTMLElement.prototype.scrollIntoView;
    onTestFinished(() => {
      HTMLElement.prototype.scrollIntoView = scrollIntoView;
    });
    HTMLElement.prototype.scrollIntoView = function (this: HTMLElement) {
      scrolled.push(this.querySelector('p')?.textContent ?? '');
    };
    const {user} = open('r2');
    await screen.findByText('Pump-out · Bay');
    expect(within(card('Pump-out · Bay')).getByRole('button', {name: 'Hide messages'})).toBeTruthy();
    expect(within(card('Laundry · Bay')).getByRole('button', {name: 'Messages'})).toBeTruthy();
    await waitFor(() => expect(scrolled).toEqual(['Pump-out · Bay']));
    // Opening another request's messages moves nothing.
    await user.click(within(card('Laundry · Bay')).getByRole('button', {name: 'Messages'}));
    expect(scrolled).toEqual(['Pump-out · Bay']);
  });
});

describe('a request’s progress', () => {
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
    mountHomePort(<MyRequests vessel={TERN} go={() => {}} focus={null} />);
    const list = await screen.findByRole('list', {name: 'Progress'});
    expect(
      within(list)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['✓ Requested', '● Acknowledged', '○ Scheduled', '○ In progress', '○ Done']);
    expect(screen.getByText('Urgent · Fuel: Diesel')).toBeTruthy();
  });
});

describe('a list that cannot be had', () => {
  it.each([
    [500, {error: 'boom'}, 'Could not load your requests.'],
    [404, {error: 'unknown route: requests/mine'}, 'Available with the next server update.'],
  ])('a %d answer reads as a failure, not as no requests', async (status, body, text) => {
    cloud.failNext('GET /api/docks/requests/mine', {status, body});
    mountHomePort(<MyRequests vessel={TERN} go={() => {}} focus={null} />);
    await screen.findByText(text);
    expect(screen.queryByText(/No service requests yet/)).toBeNull();
  });
});
