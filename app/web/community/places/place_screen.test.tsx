// An event card that reads the vessel's own RSVP back from the marina's record, over the fake
// cloud's real feed.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {FeedProvider} from '../../cloud/feed/FeedProvider';
import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {ManualClock} from '../../testing/manual_clock';
import {CommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {EventCard} from './EventCard';
import {readEvent} from './place_model';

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
