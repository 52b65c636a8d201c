// A place's About section: which cards each standing sees, the arrivals announcement, setting where
// the place is from the vessel's position, and the way to the marina's services and the vessel's
// requests and stays.

import {screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {bayDock, bayMarina, cloud, layHomePortCloud, mountPlace, TERN} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {VESSEL_LOCATION_KEY} from '../../vessel/location';

layHomePortCloud();

const marina = bayMarina;
const LOCATED = {lat: 41.49, lon: -71.31};
const cards = () => screen.getAllByRole('heading', {level: 3}).map((h) => h.textContent);

describe('the cards', () => {
  const dock = bayDock();
  it.each([
    [
      'a co-owner of a member',
      marina({}),
      TERN,
      ['Arrivals and departures', 'Let Bay staff see my alarms', 'Home Station', 'I’m away', 'Docks'],
    ],
    [
      'crew of a member',
      marina({}),
      {...TERN, isCoOwner: false},
      ['Arrivals and departures', 'Let Bay staff see my alarms', 'I’m away', 'Docks'],
    ],
    [
      'a visitor where visiting boats are welcome',
      marina({vehicleIds: [], transientWelcome: true}),
      TERN,
      ['Arrivals and departures', 'Request a slip', 'Docks'],
    ],
    ['a visitor', marina({vehicleIds: []}), TERN, ['Arrivals and departures', 'Docks']],
    [
      'the demo vessel at its marina',
      marina({vehicleIds: ['demo'], transientWelcome: true}),
      {...TERN, vid: 'demo', isDemo: true},
      ['Arrivals and departures', 'Let Bay staff see my alarms', 'Home Station', 'Docks'],
    ],
    ['a member of a dock', dock, TERN, ['Arrivals and departures']],
    ['an admin of a dock', {...dock, adminVids: ['v1']}, TERN, ['Arrivals and departures', 'Invite a boat']],
  ])('%s sees its cards', (_, place, vessel, expected) => {
    mountPlace(place, 'about', {vessel});
    expect(cards()).toEqual(expected);
    expect(
      screen.getByRole('button', {name: place.kind === 'marina' ? 'Leave this marina' : 'Leave this dock'}),
    ).toBeTruthy();
  });

  it('a member goes on to the marina’s services, its requests and its stays', async () => {
    const {user, routes} = mountPlace(marina({}), 'about');
    expect(screen.getByText('Slip requests and away windows ›')).toBeTruthy();
    for (const name of ['Marina services', 'My requests', 'My stays']) {
      await user.click(screen.getByRole('button', {name}));
    }
    expect(routes).toEqual([
      {segment: 'port', page: 'services', marinaId: 'm1'},
      {segment: 'port', page: 'requests'},
      {segment: 'port', page: 'stays'},
    ]);
  });

  it('a visitor has no way to the services', () => {
    mountPlace(marina({vehicleIds: [], transientWelcome: true}), 'about');
    expect(screen.queryByRole('button', {name: 'Marina services'})).toBeNull();
  });
});

describe('arrivals and departures', () => {
  it('at a place on the chart, the vessel turns its announcements on and off', async () => {
    const {user} = mountPlace(marina(LOCATED), 'about');
    const box = screen.getByRole('checkbox', {name: /Tell Bay when my vessel arrives and when it leaves/});
    expect((box as HTMLInputElement).checked).toBe(false);
    expect(
      screen.getByText(
        'Everyone here will see that your boat has left, which means it is unattended. Off by default, and you can turn it off at any time.',
      ),
    ).toBeTruthy();
    await user.click(box);
    expect((await screen.findByRole('status')).textContent).toBe('Saved.');
    await user.click(box);
    const sent = () => placesState(cloud).sent.filter((s) => s.op === 'announce');
    await expect.poll(() => sent().length).toBe(2);
    expect(sent().map((s) => s.body)).toEqual([
      {vid: 'v1', placeKind: 'marina', on: true, marinaId: 'm1'},
      {vid: 'v1', placeKind: 'marina', on: false, marinaId: 'm1'},
    ]);
  });

  it('a refused announcement reads as the service gave it', async () => {
    cloud.failNext('POST /api/docks/announce', {status: 403, body: {error: 'Only crew can announce.'}});
    const {user} = mountPlace(marina(LOCATED), 'about');
    await user.click(screen.getByRole('checkbox', {name: /Tell Bay/}));
    expect((await screen.findByRole('status')).textContent).toBe('Only crew can announce.');
  });

  it.each([
    ['an admin', ['v1'], 'Nobody can announce arrivals here until Bay has a position on the chart.'],
    ['a member', [], 'Nobody announces arrivals here yet — an admin has to set where Bay is first.'],
  ])('at a place not on the chart, %s reads why nobody announces', (_, adminVids, sentence) => {
    mountPlace(marina({adminVids}), 'about');
    expect(screen.getByText(sentence)).toBeTruthy();
    expect(screen.queryByRole('checkbox', {name: /Tell Bay/})).toBeNull();
  });
});

describe('where the place is', () => {
  it.each([
    ['not on the chart yet', {}, 'Use this vessel’s position'],
    ['on the chart', LOCATED, 'Move the place to this vessel’s position'],
  ])('an admin of a place %s sets it to the vessel’s position', async (_, where, button) => {
    localStorage.setItem(VESSEL_LOCATION_KEY, JSON.stringify({lat: 41.5, lon: -71.3, ts: 1, src: 'device'}));
    const {user} = mountPlace(marina({adminVids: ['v1'], ...where}), 'about');
    await user.click(screen.getByRole('button', {name: button}));
    expect((await screen.findByRole('status')).textContent).toBe(
      "Set to this vessel's position. Boats within 400 m count as here.",
    );
    expect(placesState(cloud).sent).toEqual([
      {op: 'locate', body: {vid: 'v1', placeKind: 'marina', lat: 41.5, lon: -71.3, radiusM: 400, marinaId: 'm1'}},
    ]);
  });

  it('without a position from the vessel, nothing is sent', async () => {
    const {user} = mountPlace(marina({adminVids: ['v1']}), 'about');
    await user.click(screen.getByRole('button', {name: 'Use this vessel’s position'}));
    expect(screen.getByRole('status').textContent).toBe(
      'No position from this vessel yet — a GPS device has to report first.',
    );
    expect(placesState(cloud).sent).toEqual([]);
  });

  it('only an admin may set it', () => {
    mountPlace(marina({}), 'about');
    const card = screen.getByRole('heading', {name: 'Arrivals and departures'}).parentElement as HTMLElement;
    expect(within(card).queryByRole('button')).toBeNull();
  });
});
