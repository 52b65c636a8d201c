// My requests and My stays over the real feed of the fake cloud: the marina's live records move a
// listed request or stay on, another vessel's records stay out, and a request's message thread.

import {render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {FeedProvider} from '../../cloud/feed/FeedProvider';
import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {ManualClock} from '../../testing/manual_clock';
import {CommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {MarinaServices, MyRequests} from './ServicesScreens';
import {MyStays} from './StaysScreens';

let cloud: FakeCloud;
let stopSession = () => {};
const getIdToken = async () => ACCOUNTS.ann.idToken;
const vessel: CommunityVessel = {vid: 'v1', name: 'Tern', isDemo: false, uid: 'ann', can: () => true, isCoOwner: true};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  stopSession = provideCloudSession({uid: () => 'ann', idToken: getIdToken});
  // Ann is crew of two boats: the records of her other boat stay out of this one's lists.
  cloud.documents.seed('vehicles/v1', {allowedUsers: ['ann']});
  cloud.documents.seed('vehicles/v2', {allowedUsers: ['ann']});
});
afterEach(() => stopSession());

const mount = (node: React.ReactNode) =>
  render(
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken} clock={new ManualClock()}>
      <CommunityCloud.Provider value={{workerBase: cloud.origin}}>{node}</CommunityCloud.Provider>
    </FeedProvider>,
  );

const chips = () => screen.getAllByText((_, el) => el?.classList.contains('status-chip') ?? false);

describe('my requests', () => {
  beforeEach(() => {
    placesState(cloud).requests = [
      {
        id: 'r1',
        marinaId: 'm1',
        marinaName: 'Bay',
        kind: 'pump_out',
        kindLabel: 'Pump-out',
        status: 'new',
        createdAt: 1,
      },
    ];
  });

  it('follows the marina’s live record, keeping the listed marina name, and leaves other boats out', async () => {
    cloud.documents.seed('marinas/m1', {name: 'Bay'});
    cloud.documents.seed('marinas/m1/serviceRequests/r1', {
      vid: 'v1',
      kind: 'pump_out',
      kindLabel: 'Pump-out',
      status: 'scheduled',
      scheduledAt: Date.now() + 3600_000,
      createdAt: 1,
    });
    cloud.documents.seed('marinas/m1/serviceRequests/r9', {vid: 'v2', kindLabel: 'Laundry', status: 'new'});
    mount(<MyRequests vessel={vessel} go={() => {}} focus={null} />);
    await waitFor(() => expect(chips().map((c) => c.textContent)).toEqual(['Scheduled']));
    expect(screen.getByText('Pump-out · Bay')).toBeTruthy();
    expect(screen.queryByText(/Laundry/)).toBeNull();

    cloud.documents.write('marinas/m1/serviceRequests/r1', {
      vid: 'v1',
      kindLabel: 'Pump-out',
      status: 'done',
      createdAt: 1,
      closedAt: 2,
    });
    await waitFor(() => expect(chips().map((c) => c.textContent)).toEqual(['Done']));
    expect(screen.queryByRole('button', {name: 'Cancel'})).toBeNull();
  });

  it('a thread names its authors, keeps lines as text, marks itself read once and checks what is sent', async () => {
    placesState(cloud).requests[0] = {...placesState(cloud).requests[0], unreadForCrew: true};
    cloud.documents.seed('marinas/m1', {name: 'Bay'});
    cloud.documents.seed('marinas/m1/serviceRequests/r1', {...placesState(cloud).requests[0], vid: 'v1'});
    const thread = 'marinas/m1/serviceRequests/r1/messages';
    cloud.documents.seed(`${thread}/a`, {by: 'crew', body: 'Tank is full', at: 1});
    cloud.documents.seed(`${thread}/b`, {by: 'staff', authorName: 'Joe', body: 'On it\n<b>soon</b>', at: 2});
    cloud.documents.seed(`${thread}/c`, {by: 'staff', body: 'Done', at: 3});
    const user = userEvent.setup();
    mount(<MyRequests vessel={vessel} go={() => {}} focus={null} />);
    expect(await screen.findByRole('img', {name: 'New message'})).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Messages'}));
    await screen.findByText('Tank is full');
    const notes = [...document.querySelectorAll('.community-request-thread > div > .community-note')];
    expect(notes.map((n) => n.textContent?.split(' · ')[0])).toEqual(['Crew', 'Joe', 'Bay']);
    const body = screen.getByText((_, el) => el?.textContent === 'On it\n<b>soon</b>');
    expect(body.querySelector('b')).toBeNull();
    expect(screen.getAllByRole('button', {name: /Report/})).toHaveLength(2);

    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(screen.getByRole('status').textContent).toBe('Write a message first.');
    const box = screen.getByRole('textbox', {name: 'Message the marina…'});
    await user.click(box);
    await user.paste('x'.repeat(2001));
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(screen.getByRole('status').textContent).toBe('A message can be at most 2000 characters.');
    await user.clear(box);
    await user.type(box, 'Thanks');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    await waitFor(() => expect(placesState(cloud).sent.some((s) => s.op === 'requests/message')).toBe(true));

    // The marina moves the request on while the thread is open: no second read.
    cloud.documents.write('marinas/m1/serviceRequests/r1', {
      vid: 'v1',
      kindLabel: 'Pump-out',
      status: 'acknowledged',
      createdAt: 1,
      unreadForCrew: true,
    });
    await waitFor(() => expect(chips().map((c) => c.textContent)).toEqual(['Acknowledged']));
    expect(screen.getByText('Tank is full')).toBeTruthy();
    const sent = placesState(cloud).sent.map((s) => s.op);
    expect(sent.filter((op) => op === 'requests/read')).toHaveLength(1);
    expect(placesState(cloud).sent.find((s) => s.op === 'requests/message')?.body).toEqual({
      vid: 'v1',
      marinaId: 'm1',
      requestId: 'r1',
      body: 'Thanks',
    });
  });
});

describe('a list that cannot be had', () => {
  it.each([
    [500, {error: 'boom'}, 'Could not load your requests.'],
    [404, {error: 'unknown route: requests/mine'}, 'Available with the next server update.'],
  ])('a %d answer reads as a failure, not as no requests', async (status, body, text) => {
    cloud.failNext('GET /api/docks/requests/mine', {status, body});
    mount(<MyRequests vessel={vessel} go={() => {}} focus={null} />);
    await screen.findByText(text);
    expect(screen.queryByText(/No service requests yet/)).toBeNull();
  });
});

describe('a long thread', () => {
  it('shows the latest 200 messages, oldest first', async () => {
    placesState(cloud).requests = [{id: 'r1', marinaId: 'm1', marinaName: 'Bay', status: 'new', createdAt: 1}];
    cloud.documents.seed('marinas/m1', {name: 'Bay'});
    cloud.documents.seed('marinas/m1/serviceRequests/r1', {vid: 'v1', status: 'new', createdAt: 1});
    // Seeded oldest first: the first 200 the store holds are not the latest 200.
    for (let i = 1; i <= 201; i++) {
      cloud.documents.seed(`marinas/m1/serviceRequests/r1/messages/m${i}`, {by: 'crew', body: `note ${i}`, at: i});
    }
    const user = userEvent.setup();
    mount(<MyRequests vessel={vessel} go={() => {}} focus={null} />);
    await user.click(await screen.findByRole('button', {name: 'Messages'}));
    await screen.findByText('note 201');
    const bodies = [...document.querySelectorAll('.community-request-thread .community-text')].map(
      (p) => p.textContent,
    );
    expect(bodies).toHaveLength(200);
    expect(bodies[0]).toBe('note 2');
    expect(bodies.at(-1)).toBe('note 201');
  });
});

describe('my stays', () => {
  it('shows the marina’s confirmation, with its slip, over a listed request', async () => {
    placesState(cloud).stays = [
      {id: 's1', marinaId: 'm1', marinaName: 'Bay', arrive: '2030-06-03', depart: '2030-06-07', state: 'requested'},
    ];
    cloud.documents.seed('marinas/m1', {name: 'Bay'});
    cloud.documents.seed('marinas/m1/stays/s1', {
      vid: 'v1',
      arrive: '2030-06-03',
      depart: '2030-06-07',
      state: 'confirmed',
      slipLabel: 'B12',
    });
    cloud.documents.seed('marinas/m1/stays/s2', {vid: 'v2', arrive: '2030-06-01', depart: '2030-06-02'});
    mount(<MyStays vessel={vessel} go={() => {}} now={() => new Date('2030-05-01T12:00').getTime()} />);
    await waitFor(() => expect(chips().map((c) => c.textContent)).toEqual(['Confirmed · slip B12']));
    expect(screen.getByText('⚓ Bay')).toBeTruthy();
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
    mount(<MyStays vessel={vessel} go={(r) => routes.push(r)} now={() => new Date('2030-05-02T12:00').getTime()} />);
    await user.click(await screen.findByRole('button', {name: 'Services'}));
    expect(screen.getAllByRole('button', {name: 'Services'})).toHaveLength(1);
    expect(routes).toEqual([{segment: 'port', page: 'services', marinaId: 'm1'}]);
  });
});

describe('a menu', () => {
  it('opens a web menu outside the app; a menu of another scheme is not offered', async () => {
    placesState(cloud).services.set('m1', {
      marinaName: 'Bay',
      services: [
        {kind: 'food_to_go', label: 'Deli', menuText: 'Soup\nBread', menuUrl: 'https://deli.example.test/menu'},
        {kind: 'food_delivery', label: 'Grill', menuUrl: 'file:///etc/passwd'},
      ],
    });
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    const user = userEvent.setup();
    mount(<MarinaServices vessel={vessel} marinaId="m1" go={() => {}} />);
    await user.click(await screen.findByRole('button', {name: /Deli/}));
    expect(screen.getByText((_, el) => el?.textContent === 'Soup\nBread')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'See the menu ›'}));
    expect(opened).toHaveBeenCalledWith('https://deli.example.test/menu', '_blank', 'noopener');
    await user.click(screen.getByRole('button', {name: '←'}));
    await user.click(screen.getByRole('button', {name: /Grill/}));
    expect(screen.queryByRole('button', {name: 'See the menu ›'})).toBeNull();
    opened.mockRestore();
  });
});

describe('sending a request', () => {
  it.each([
    [404, 'unknown route', 'Available with the next server update.'],
    [400, 'Unknown op: no such route', 'Available with the next server update.'],
    [403, 'not_berthed', 'This boat can’t request that service at this marina.'],
    [429, 'Daily limit reached for this boat.', 'Daily limit reached for this boat.'],
  ])('a %d answer “%s” reads %s', async (status, error, text) => {
    placesState(cloud).services.set('m1', {marinaName: 'Bay', services: [{kind: 'laundry', label: 'Laundry'}]});
    cloud.failNext('POST /api/docks/requests/create', {status, body: {error}});
    const user = userEvent.setup();
    mount(<MarinaServices vessel={vessel} marinaId="m1" go={() => {}} />);
    await user.click(await screen.findByRole('button', {name: /Laundry/}));
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(text));
  });
});
