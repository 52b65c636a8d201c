import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {communityState, seedFriendInvite, seedPublicShare} from '../../testing/fake_cloud/routes/community';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {
  acceptFriendInvite,
  acceptFriendWatch,
  askFriendWatch,
  autoAcceptWatchAsks,
  FriendRefused,
  INVITE_EXPIRED,
  listAutoAcceptBoats,
  listFriendBoats,
  listFriends,
  listInvitesToMe,
  listLocationShares,
  listWatchAsksToMe,
  milesAway,
  nearbyBoats,
  searchVessels,
  shareLocationWithFriend,
  stopShare,
} from './friends_api';
import {SHARE_UNTIL_KEY, shareEnd, shareTimeLeft} from './location_share';
import {UNTIL_OFF_END, watchTimeLeft, watchWindow} from './watch';

const HOUR = 3600_000;
let cloud: FakeCloud;
let now = 1_800_000_000_000;

const as = (who: 'ann' | 'bob') => ({
  workerBase: cloud.origin,
  getIdToken: async () => ACCOUNTS[who].idToken,
  uid: who,
  now,
});

const paths = () => cloud.calls.map((call) => `${call.method} ${call.path}`);

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  now = 1_800_000_000_000;
  communityState(cloud).now = () => now;
  // Ann crews "Tern" (v1) and "Heron" (v2); Bob is a person Ann's boats invite.
  cloud.documents.seed('vehicles/v1', {name: 'Tern', allowedUsers: ['ann']}, ['ann']);
  cloud.documents.seed('vehicles/v2', {name: 'Heron', allowedUsers: ['ann']}, ['ann']);
  cloud.documents.seed('vehicles/v9', {name: 'Bob’s', allowedUsers: ['bob']}, ['bob']);
});

describe('invitations', () => {
  it('accepts an invitation and tells messaging which boats became friends', async () => {
    const id = seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'});
    const [invite] = await listInvitesToMe(as('bob'));
    expect(invite).toMatchObject({id, vehicleName: 'Tern', status: 'pending'});
    await acceptFriendInvite(invite!, {...as('bob'), vid: 'v9'});
    expect(paths()).toContain(`POST /api/friend-invites/${id}/accept`);
    expect(communityState(cloud).notices).toEqual([{vid: 'v9', friendVehicleId: 'v1'}]);
    expect((await listFriends('v1', as('ann'))).map((f) => f.uid)).toEqual(['bob']);
  });

  it('refuses an invitation that expired while the page was open, sending nothing', async () => {
    seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'bob'}, {expiresAt: now + 60_000});
    const [invite] = await listInvitesToMe(as('bob'));
    now += 120_000;
    const before = cloud.calls.length;
    await expect(acceptFriendInvite(invite!, as('bob'))).rejects.toThrow(INVITE_EXPIRED);
    expect(cloud.calls.length).toBe(before);
    // And once read again it is no longer listed.
    expect(await listInvitesToMe(as('bob'))).toEqual([]);
  });

  it('refuses when signed out', async () => {
    seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'bob'});
    const [invite] = await listInvitesToMe(as('bob'));
    await expect(acceptFriendInvite(invite!, {...as('bob'), uid: null})).rejects.toThrow('Must be logged in');
  });

  it('lists each boat the user is a friend of once', async () => {
    seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    seedFriendInvite(
      cloud,
      {vid: 'v2', vehicleName: 'Heron', invitedBy: 'ann', friendUid: 'bob'},
      {status: 'accepted'},
    );
    seedFriendInvite(cloud, {vid: 'v2', invitedBy: 'ann', friendUid: 'bob'}, {status: 'declined'});
    expect(await listFriendBoats(as('bob'))).toEqual([
      {vid: 'v1', name: 'Tern'},
      {vid: 'v2', name: 'Heron'},
    ]);
    expect(await listFriendBoats({...as('bob'), uid: null})).toEqual([]);
  });
});

describe('friend watch', () => {
  beforeEach(() => {
    seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
  });

  it.each([
    [[], ['anchor'], 'Pick a friend to ask.'],
    [['bob'], [], 'Choose at least one alert for them to watch.'],
    [['bob'], ['anchor', 'shore_power'], 'Those alerts can’t be watched by a friend.'],
  ])('refuses an ask of %j for %j before sending', async (friends, categories, sentence) => {
    const friend = {uid: friends[0] ?? '', email: 'bob@example.test'};
    await expect(askFriendWatch('v1', 'Tern', friend, categories, HOUR, as('ann'))).rejects.toThrow(sentence);
    expect(paths().filter((p) => p.includes('friend-watch-asks'))).toEqual([]);
  });

  it('an ask until turned off reads "until turned off"; accepting once sends only the ticked one', async () => {
    const sent = await askFriendWatch(
      'v1',
      'Tern',
      {uid: 'bob', email: 'bob@example.test'},
      ['anchor', 'flood', 'battery'],
      watchWindow('Until I turn it off').ms,
      as('ann'),
    );
    expect(cloud.calls.at(-1)?.body).toMatchObject({durationMs: null, vehicleName: 'Tern'});
    expect(watchTimeLeft(sent.expiresAt, now)).toBe('until turned off');
    const [ask] = await listWatchAsksToMe(as('bob'));
    await expect(acceptFriendWatch(ask!, [], as('bob'))).rejects.toThrow('Pick at least one alert to watch.');
    await acceptFriendWatch(ask!, ['flood', 'presence'], as('bob'));
    expect(cloud.calls.at(-1)?.body).toEqual({categories: ['flood']});
    const [friend] = await listFriends('v1', as('ann'));
    expect(friend).toMatchObject({categories: ['flood'], categoriesExpireAt: UNTIL_OFF_END});
  });

  it('refuses to accept an ask that has run out', async () => {
    await askFriendWatch('v1', 'Tern', {uid: 'bob', email: ''}, ['anchor'], HOUR, as('ann'));
    const [ask] = await listWatchAsksToMe(as('bob'));
    now += 2 * HOUR;
    await expect(acceptFriendWatch(ask!, ['anchor'], as('bob'))).rejects.toThrow(
      'This request has expired. Ask them to send a new one.',
    );
  });

  it('accepts automatically, for always, the asks of a boat set to do so', async () => {
    seedFriendInvite(cloud, {vid: 'v2', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    cloud.documents.write('vehicles/v1/friends/bob', {email: 'bob@example.test', autoAccept: true});
    await askFriendWatch('v1', 'Tern', {uid: 'bob', email: ''}, ['anchor', 'flood'], HOUR, as('ann'));
    await askFriendWatch('v2', 'Heron', {uid: 'bob', email: ''}, ['anchor'], HOUR, as('ann'));
    const boats = await listFriendBoats(as('bob'));
    const auto = await listAutoAcceptBoats(boats, as('bob'));
    expect(auto.map((b) => b.vid)).toEqual(['v1']);
    expect(await autoAcceptWatchAsks(await listWatchAsksToMe(as('bob')), auto, as('bob'))).toBe(1);
    const accept = cloud.calls.find((c) => c.path.endsWith('/accept'));
    expect(accept?.body).toEqual({categories: ['anchor', 'flood'], always: true});
    expect((await listWatchAsksToMe(as('bob'))).map((a) => a.vehicleId)).toEqual(['v2']);
  });

  it.each([
    [UNTIL_OFF_END, 'until turned off'],
    [now - 1, 'expired'],
    [now + 2880 * 60_000, '2d left'],
    [now + 2879 * 60_000, '47h left'],
    [now + 60 * 60_000, '1h left'],
    [now + 59 * 60_000, '59m left'],
    [now + 59 * 60_000 + 1, '1h left'],
    [now + 1, '1m left'],
  ])('a watch ending at %d reads %s', (end, expected) => {
    expect(watchTimeLeft(end, now)).toBe(expected);
  });
});

describe('location shares', () => {
  beforeEach(() => {
    seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    localStore.remove(SHARE_UNTIL_KEY);
  });

  it('notes the end of the one active share, and withdraws the position when it stops', async () => {
    await shareLocationWithFriend('v1', 'bob', 'bob@example.test', shareEnd(now, 2 * HOUR), as('ann'));
    const shares = await listLocationShares('v1', as('ann'));
    expect(localStore.text(SHARE_UNTIL_KEY)).toBe(String(now + 2 * HOUR));
    expect(shareTimeLeft(shares[0]!.expiresAt, now)).toBe('2 h left');
    await stopShare('v1', shares[0]!, shares, false, as('ann'));
    expect(paths().slice(-2)).toEqual(['DELETE /api/location/share/friend', 'DELETE /api/location/position']);
    expect(localStore.text(SHARE_UNTIL_KEY)).toBeNull();
  });

  it('keeps the position published when the status page shows it or another share runs', async () => {
    seedPublicShare(cloud, 'v1', 'ann', null);
    await shareLocationWithFriend('v1', 'bob', null, shareEnd(now, HOUR), as('ann'));
    const shares = await listLocationShares('v1', as('ann'));
    expect(localStore.text(SHARE_UNTIL_KEY)).toBe('indefinite');
    const friendShare = shares.find((s) => s.kind === 'friend')!;
    await stopShare('v1', friendShare, shares, false, as('ann'));
    const publicShare = shares.find((s) => s.kind === 'public')!;
    await stopShare('v1', publicShare, [publicShare], true, as('ann'));
    expect(paths()).not.toContain('DELETE /api/location/position');
    expect(paths()).toContain('POST /api/location/share/revoke');
  });

  it('says so when a public link could not be revoked', async () => {
    const share = {
      id: 'x',
      kind: 'public' as const,
      startedAt: now,
      expiresAt: null,
      createdBy: 'ann',
      email: '',
      token: 'b'.repeat(32),
      friendUid: 'x',
    };
    await expect(stopShare('v1', share, [], false, as('ann'))).rejects.toBeInstanceOf(FriendRefused);
  });

  it.each([
    [null, null],
    [10 * 60_000, now + HOUR],
    [Number.NaN, now + 24 * HOUR],
    [1000 * 24 * HOUR, now + 365 * 24 * HOUR],
  ])('a window of %s ends at %s', (ms, end) => {
    expect(shareEnd(now, ms)).toBe(end);
  });
});

describe('finding boats', () => {
  it('searches from three characters, with the vessel’s position, and answers nothing on failure', async () => {
    communityState(cloud).searchable.push({id: 'v9', name: 'Osprey', token: 't9', crewUid: 'bob'});
    expect(await searchVessels('os', null, as('ann'))).toEqual([]);
    const found = await searchVessels('Osp', {lat: 45, lon: -70}, as('ann'));
    expect(found).toEqual([{id: 'v9', name: 'Osprey', distanceMeters: 1000, token: 't9'}]);
    expect(cloud.calls.at(-1)?.path).toBe('/api/vessel/search');
    cloud.failNext('GET /api/vessel/search', {status: 500, body: {error: 'down'}});
    expect(await searchVessels('Osp', null, as('ann'))).toEqual([]);
  });

  it.each([
    [800, '0.5 mi away'],
    [1608, '1.0 mi away'],
    [1609.344 * 12.4, '12 mi away'],
  ])('%d m reads %s', (m, text) => {
    expect(milesAway(m)).toBe(text);
  });

  it('answers no nearby boats when the query fails', async () => {
    communityState(cloud).nearby.push({id: 'n1', name: 'Gull', lat: 45, lon: -70, visibility: 'radius'});
    expect(await nearbyBoats(45, -70, 25, as('ann'))).toHaveLength(1);
    cloud.failNext('GET /api/location/discovery/nearby', {status: 503, body: {}});
    expect(await nearbyBoats(45, -70, 25, as('ann'))).toEqual([]);
  });
});
