// The community tests' common bed for one test file: the fake cloud, laid anew before each test
// with ann crewing Tern (v1); the page's cloud session for whoever is signed in, ended after each
// test; and a node inside the Community view's cloud binding and, where it reads live records,
// ann's feed. The area beds (home port, chats, friends) build on it. The cloud binding is live:
// each test sees its own.

import type {ReactNode} from 'react';
import {afterAll, afterEach, beforeAll, beforeEach} from 'vitest';

import {FeedProvider} from '../cloud/feed/FeedProvider';
import {provideCloudSession} from '../cloud/session';
import {CommunityCloud} from '../community/frame/community_cloud';
import {forgetPersonPhotos} from '../community/profile/profile_api';
import {ACCOUNTS, type AccountName} from './fake_cloud/accounts';
import {FakeCloud} from './fake_cloud/server';
import {ManualClock} from './manual_clock';

export let cloud: FakeCloud;

let stopSession = () => {};

/** The ID token the fake cloud accepts for an account. */
export const idTokenOf = (who: AccountName) => async () => ACCOUNTS[who].idToken;

export interface CommunityBedOptions {
  /** Who the page's session is from the start of each test; null: nobody until `signInAs`. */
  signedIn?: AccountName | null;
  /** The area's own laying, after the reset and Tern. */
  lay?: () => void;
}

export function layCommunityCloud({signedIn = 'ann', lay}: CommunityBedOptions = {}): void {
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(() => {
    cloud.reset();
    // People's photos are read once per app run: each test is a run of its own.
    forgetPersonPhotos();
    cloud.documents.seed('vehicles/v1', {name: 'Tern', allowedUsers: ['ann']}, ['ann']);
    lay?.();
    if (signedIn) signInAs(signedIn);
  });
  afterEach(() => {
    stopSession();
    stopSession = () => {};
  });
}

/** Makes `who` the page's signed-in user for the rest of the test. */
export function signInAs(who: AccountName): void {
  stopSession();
  stopSession = provideCloudSession({uid: () => who, idToken: idTokenOf(who)});
}

/** A node inside the Community view's cloud binding and, unless `feed` is false, ann's feed. */
export function inCommunityCloud(node: ReactNode, {feed = true}: {feed?: boolean} = {}) {
  const bound = <CommunityCloud.Provider value={{workerBase: cloud.origin}}>{node}</CommunityCloud.Provider>;
  return feed ? (
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={idTokenOf('ann')} clock={new ManualClock()}>
      {bound}
    </FeedProvider>
  ) : (
    bound
  );
}
