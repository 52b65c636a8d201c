// The friends tests' bed, over the community bed: the fake cloud laid anew before each test, with
// ann crewing Tern (v1) and Heron (v2) and bob crewing v9; calls made as ann or bob at the bed's
// clock (the page's time for a screen's test); and the People segment mounted for whoever `signIn`
// signed in, on the vessel it stored.
import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';

import {localStore} from '../base/storage';
import {useCommunityVessel} from '../community/frame/use_community_vessel';
import {PeopleSegment} from '../community/friends/PeopleSegment';
import {VESSEL_NAME_KEY} from '../vessel/config_keys';
import {IS_OWNER_KEY, MY_ROLE_KEY} from '../vessel/roles';
import {ACTIVE_VEHICLE_KEY} from '../vessel/vessel_keys';
import {cloud, idTokenOf, inCommunityCloud, layCommunityCloud, signInAs} from './community_bed';
import {communityState, seedFriendInvite} from './fake_cloud/routes/community';

export {cloud} from './community_bed';

/** The time calls are made at and the fake's community service answers with; a test moves it on. */
export const clock = {now: 1_800_000_000_000};
const START = clock.now;

/** Lays the bed; a screen's test starts the clock at the page's time, which the screen reads. */
export function layFriendsCloud({pageTime = false}: {pageTime?: boolean} = {}): void {
  layCommunityCloud({
    signedIn: null,
    lay: () => {
      clock.now = pageTime ? Date.now() : START;
      communityState(cloud).now = () => clock.now;
      // Ann crews "Tern" (v1) and "Heron" (v2); Bob is a person Ann's boats invite.
      cloud.documents.seed('vehicles/v2', {name: 'Heron', allowedUsers: ['ann']}, ['ann']);
      cloud.documents.seed('vehicles/v9', {name: 'Bob’s', allowedUsers: ['bob']}, ['bob']);
    },
  });
}

/** A call's options as ann or bob, at the bed's clock. */
export const as = (who: 'ann' | 'bob') => ({
  workerBase: cloud.origin,
  getIdToken: idTokenOf(who),
  uid: who,
  now: clock.now,
});

/** "METHOD /path" of every call the fake cloud answered. */
export const paths = () => cloud.calls.map((call) => `${call.method} ${call.path}`);

/** `uid` (addressed {uid}@example.test) became a friend of Tern at ann's invitation. */
export const friendOfTern = (uid: string) =>
  seedFriendInvite(
    cloud,
    {vid: 'v1', invitedBy: 'ann', friendUid: uid, friendEmail: `${uid}@example.test`},
    {status: 'accepted'},
  );

/** Tern's ask "a1" that bob watch some of its alerts until `expiresAt`. */
export function askBobFromTern(categories: string[], expiresAt: number): void {
  cloud.documents.seed(
    'friendWatchAsks/a1',
    {
      vehicleId: 'v1',
      vehicleName: 'Tern',
      askedBy: 'ann',
      friendUid: 'bob',
      categories,
      status: 'pending',
      createdAt: clock.now,
      expiresAt,
    },
    ['ann', 'bob'],
  );
}

/** Signs ann or bob in for the page, choosing a vessel with the user's role on it when given. */
export function signIn(who: 'ann' | 'bob', vessel?: {vid: string; name: string; role?: string; owner?: boolean}) {
  signInAs(who);
  if (vessel) {
    localStore.setText(ACTIVE_VEHICLE_KEY, vessel.vid);
    localStore.setText(VESSEL_NAME_KEY, vessel.name);
    localStore.setText(MY_ROLE_KEY, vessel.role ?? 'coowner');
    localStore.setText(IS_OWNER_KEY, vessel.owner ? '1' : '0');
  }
}

function People() {
  return <PeopleSegment vessel={useCommunityVessel()} />;
}

/** The row of a friend of Tern in its friends card. */
export function friendRow(email: string): HTMLElement {
  const card = screen.getByRole('heading', {name: 'Tern’s friends'}).parentElement as HTMLElement;
  return within(card).getByText(email).parentElement as HTMLElement;
}

/** Mounts the People segment for the signed-in user and the vessel they chose. */
export function mountPeople() {
  const view = render(inCommunityCloud(<People />, {feed: false}));
  return {user: userEvent.setup(), view};
}
