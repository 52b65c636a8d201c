// Finding boats over the fake cloud: a search from three characters with the vessel's position,
// distances in miles, and no boats at all when a search or the nearby query fails.

import {describe, expect, it} from 'vitest';

import {as, cloud, layFriendsCloud} from '../../testing/community_friends';
import {communityState} from '../../testing/fake_cloud/routes/community';
import {milesAway, nearbyBoats, searchVessels} from './boat_search_api';

layFriendsCloud();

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
