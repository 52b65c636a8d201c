// A marina's roster with each boat's photo and card line as the user's vessel sees them, and an
// event card that reads the vessel's own RSVP back from the marina's record, over the fake cloud's
// real feed.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {FeedProvider} from '../../cloud/feed/FeedProvider';
import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {profilesState} from '../../testing/fake_cloud/routes/profiles';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {ManualClock} from '../../testing/manual_clock';
import {CommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {EventCard} from './EventCard';
import {PlaceScreen} from './PlaceScreen';
import {readEvent, readPlace} from './place_model';

let cloud: FakeCloud;
let stopSession = () => {};
const getIdToken = async () => ACCOUNTS.ann.idToken;
const vessel: CommunityVessel = {vid: 'v1', name: 'Tern', isDemo: false, uid: 'ann', can: () => true, isCoOwner: true};

// jsdom has no object addresses for blobs: hand out numbered ones and keep what each stood for.
const blobs = new Map<string, Blob>();
const revoked: string[] = [];
const realCreate = URL.createObjectURL;
const realRevoke = URL.revokeObjectURL;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  URL.createObjectURL = (blob: Blob) => {
    const url = `blob:test/${blobs.size + 1}`;
    blobs.set(url, blob);
    return url;
  };
  URL.revokeObjectURL = (url: string) => void revoked.push(url);
});
afterAll(() => {
  URL.createObjectURL = realCreate;
  URL.revokeObjectURL = realRevoke;
  return cloud.close();
});
beforeEach(() => {
  cloud.reset();
  blobs.clear();
  revoked.length = 0;
  stopSession = provideCloudSession({uid: () => 'ann', idToken: getIdToken});
  cloud.documents.seed('vehicles/v1', {allowedUsers: ['ann']});
  cloud.documents.seed('marinas/m1', {name: 'Bay', vehicleIds: ['v1', 'v2', 'v3']});
});
afterEach(() => stopSession());

const mount = (node: React.ReactNode) =>
  render(
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken} clock={new ManualClock()}>
      <CommunityCloud.Provider value={{workerBase: cloud.origin}}>{node}</CommunityCloud.Provider>
    </FeedProvider>,
  );

describe('roster', () => {
  const place = readPlace('marina', 'm1', {
    name: 'Bay',
    vehicleIds: ['v1', 'v2', 'v3'],
    names: {v1: 'Tern', v2: 'Petrel', v3: 'Skua'},
  });
  const row = (name: string) => screen.getByText(name).parentElement as HTMLElement;

  it('shows each boat’s photo and card line as the user’s vessel sees them', async () => {
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9]);
    const state = profilesState(cloud);
    state.profiles.set('v1', {publicName: 'Tern', vesselType: 'sloop'});
    state.profiles.set('v2', {publicName: 'Petrel', vesselType: 'trawler', loa: '34 ft', homePort: 'Newport'});
    state.photos.set('v2', {contentType: 'image/jpeg', bytes: jpeg});
    const view = mount(
      <PlaceScreen place={place} section="roster" vessel={vessel} myDocks={[]} marina={null} go={() => {}} />,
    );
    expect(
      screen.getByText('3 vessels belong here. The board shows who has announced arriving or leaving.'),
    ).toBeTruthy();

    await screen.findByText('trawler · 34 ft · Newport');
    const img = await waitFor(() => {
      const found = row('Petrel').querySelector('img');
      expect(found).not.toBeNull();
      return found as HTMLImageElement;
    });
    const blob = blobs.get(img.getAttribute('src') ?? '') as Blob;
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(jpeg);
    expect(within(row('Petrel')).getByRole('button', {name: /Report/})).toBeTruthy();

    // The own boat has a card but no photo; a boat whose card cannot be read keeps only its name.
    await screen.findByText('sloop');
    expect(within(row('Tern')).getByText('your vessel')).toBeTruthy();
    for (const name of ['Tern', 'Skua']) {
      expect(row(name).querySelector('img')).toBeNull();
      expect(within(row(name)).getByText('🛥')).toBeTruthy();
    }
    // Only the boat with a photo is asked for one, and always as seen from the user's vessel.
    expect(state.photoReads).toEqual([{vid: 'v2', as: 'v1'}]);

    view.unmount();
    expect(revoked).toEqual([img.getAttribute('src')]);
  });

  it('a photo the cloud will not give leaves the boat’s mark in its place', async () => {
    const state = profilesState(cloud);
    state.profiles.set('v2', {vesselType: 'trawler'});
    state.photos.set('v2', {contentType: 'image/jpeg', bytes: new Uint8Array([1])});
    cloud.failNext('GET /api/vessel/photo', {status: 403, body: {code: 'forbidden', error: 'Not visible.'}});
    mount(<PlaceScreen place={place} section="roster" vessel={vessel} myDocks={[]} marina={null} go={() => {}} />);
    await screen.findByText('trawler');
    await waitFor(() => expect(cloud.calls.some((c) => c.path === '/api/vessel/photo')).toBe(true));
    expect(row('Petrel').querySelector('img')).toBeNull();
    expect(within(row('Petrel')).getByText('🛥')).toBeTruthy();
  });
});

describe('an event’s RSVP read back', () => {
  const rsvpPath = 'marinas/m1/events/e1/rsvps/v1';
  const upcoming = readEvent('e1', {
    title: 'BBQ',
    startAt: Date.now() + 3600_000,
    rsvp: true,
    capacity: 10,
    rsvpVessels: 3,
    rsvpHeadcount: 9,
  });

  it('knows the RSVP made in another session, follows its changes, and counts only the others as taken', async () => {
    const user = userEvent.setup();
    cloud.documents.seed(rsvpPath, {headcount: 3});
    mount(<EventCard event={upcoming} marinaId="m1" vessel={vessel} />);
    await screen.findByText('✅ You’re going · 3 people');

    // 6 others of 10 places: this vessel may come with up to 4.
    await user.click(screen.getByRole('button', {name: 'Change'}));
    await user.click(screen.getByRole('button', {name: 'One more'}));
    expect(screen.getByText('4 people')).toBeTruthy();
    expect((screen.getByRole('button', {name: 'One more'}) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole('button', {name: 'Back'}));

    cloud.documents.write(rsvpPath, {headcount: 2});
    await screen.findByText('✅ You’re going · 2 people');

    await user.click(screen.getByRole('button', {name: 'Not going'}));
    await screen.findByRole('button', {name: 'Going'});
    expect(placesState(cloud).rsvps.get('e1')).toBe(0);
    expect(cloud.documents.has(rsvpPath)).toBe(false);
  });

  it('after the event, says how many went', async () => {
    cloud.documents.seed(rsvpPath, {headcount: 2});
    const past = readEvent('e1', {startAt: Date.now() - 3600_000, rsvp: true});
    mount(<EventCard event={past} marinaId="m1" vessel={vessel} />);
    await screen.findByText('You went · 2 people. RSVPs are closed.');
  });
});

describe('the marina’s empty docks', () => {
  const place = readPlace('marina', 'm1', {name: 'Bay', vehicleIds: ['v1']});

  it('offers a dock nobody is on to restart or to share, and says who restarted it', async () => {
    placesState(cloud).docks.set('m1', [
      {dockId: 'd_a', name: 'A dock', restartable: true, vessels: 0},
      {dockId: 'd_staff', name: 'Staff pontoon', restartable: true, vessels: 0, staffed: true},
      {dockId: 'd_held', name: 'Held dock', restartable: true, vessels: 0, held: true},
      {dockId: 'd_busy', name: 'The wall', restartable: true, vessels: 2},
    ]);
    const user = userEvent.setup();
    mount(<PlaceScreen place={place} section="about" vessel={vessel} myDocks={[]} marina={null} go={() => {}} />);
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
