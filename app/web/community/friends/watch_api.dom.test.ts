// Friend watch over the fake cloud: asks refused before sending, an ask until turned off, accepting
// only the ticked alerts, an ask that ran out, and the asks accepted automatically for always.

import {beforeEach, describe, expect, it} from 'vitest';

import {as, clock, cloud, layFriendsCloud, paths} from '../../testing/community_friends';
import {seedFriendInvite} from '../../testing/fake_cloud/routes/community';
import {listFriendBoats, listFriends} from './friends_api';
import {UNTIL_OFF_END, watchTimeLeft, watchWindow} from './watch';
import {
  acceptFriendWatch,
  askFriendWatch,
  autoAcceptWatchAsks,
  listAutoAcceptBoats,
  listWatchAsksToMe,
} from './watch_api';

layFriendsCloud();

const HOUR = 3600_000;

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
    expect(watchTimeLeft(sent.expiresAt, clock.now)).toBe('until turned off');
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
    clock.now += 2 * HOUR;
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
});
