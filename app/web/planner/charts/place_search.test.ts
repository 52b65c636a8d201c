import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {testChartEnv} from '../../testing/planner/chart_env';
import {FakePhoton} from '../../testing/planner/fake_photon';
import {makePlaceSearch, placeToWaypoint} from './place_search';

let photon: FakePhoton;
beforeAll(async () => {
  photon = await FakePhoton.start([
    {
      lat: 41.5,
      lon: -71.3,
      properties: {
        osm_type: 'W',
        osm_id: 12,
        name: 'Harbour Marina',
        street: 'Quay St',
        housenumber: '4',
        city: 'Newport',
        state: 'RI',
        country: 'USA',
        type: 'house',
        osm_key: 'leisure',
        osm_value: 'marina',
        countrycode: 'US',
      },
    },
    {
      lat: 41.6,
      lon: -71.2,
      properties: {osm_type: 'N', osm_id: 9, street: 'Harbour Rd', housenumber: '10', city: 'Bristol'},
    },
    {lat: 95, lon: 0, properties: {name: 'Harbour of nowhere'}},
  ]);
});
afterAll(() => photon.close());
beforeEach(() => {
  photon.requests.length = 0;
});

const search = () =>
  makePlaceSearch({env: testChartEnv({photon: photon.origin, productWebAddress: 'https://sw.test'})});

describe('place search', () => {
  it('turns features into places and a place into a waypoint', async () => {
    const places = await search()('harbour', {lat: 41.49, lon: -71.31});
    expect(places).toEqual([
      {
        id: 'W12#0',
        label: 'Harbour Marina',
        address: '4 Quay St, Newport, RI, USA',
        kind: 'house',
        osmKey: 'leisure',
        osmValue: 'marina',
        countryCode: 'US',
        lat: 41.5,
        lon: -71.3,
      },
      {
        id: 'N9#1',
        label: '10 Harbour Rd',
        address: 'Bristol',
        kind: null,
        osmKey: null,
        osmValue: null,
        countryCode: null,
        lat: 41.6,
        lon: -71.2,
      },
    ]);
    const sent = photon.requests[0]!;
    expect(Object.fromEntries(sent.query)).toEqual({
      q: 'harbour',
      limit: '6',
      lat: '41.49',
      lon: '-71.31',
      zoom: '12',
      location_bias_scale: '0.4',
    });
    expect(sent.userAgent).toBe('Saltwhistler (https://sw.test)');
    const waypoint = placeToWaypoint(places[0]!);
    expect(waypoint).toMatchObject({name: 'Harbour Marina', lat: 41.5, lon: -71.3, via: 'placed'});
    expect(waypoint.id).toMatch(/^[a-z0-9]{8}$/);
  });

  it('refuses a short query without asking, and answers a respaced query from its cache', async () => {
    const s = search();
    await expect(s('  ab ')).rejects.toThrow('Query must be at least 3 characters after trimming');
    expect(photon.requests).toHaveLength(0);
    await s('harbour  marina');
    await s('  Harbour marina ');
    expect(photon.requests).toHaveLength(1);
  });

  it('spaces requests a second apart', async () => {
    const env = testChartEnv({photon: photon.origin});
    const s = makePlaceSearch({env});
    await s('harbour one');
    await s('harbour two');
    await s('harbour three');
    expect(env.clock.sleeps).toEqual([1000, 1000]);
  });

  it.each([
    [{status: 502, body: ''}, 'Photon HTTP 502'],
    [{status: 200, body: 'nope'}, /^Photon returned unparseable JSON: /],
    [{status: 200, body: '"x"'}, 'Photon returned a non-object body'],
    [{status: 200, body: '{"message":"bad query"}'}, 'Photon error: bad query'],
    [{status: 200, body: '{}'}, 'Photon response had no features array'],
  ])('reports %j as one message', async (answer, message) => {
    photon.answerNext(answer);
    await expect(search()('harbour')).rejects.toThrow(message);
  });

  it('times out and names a failed request', async () => {
    const env = testChartEnv({photon: photon.origin});
    photon.answerNext({status: 200, body: '', delayMs: Infinity});
    const asked = makePlaceSearch({env})('harbour');
    await expect.poll(() => photon.requests.length).toBe(1);
    env.clock.advance(8000);
    await expect(asked).rejects.toThrow('Photon request timed out after 8000 ms');
    await expect(makePlaceSearch({env: testChartEnv({photon: 'http://127.0.0.1:9'})})('harbour')).rejects.toThrow(
      /^Photon request failed: /,
    );
  });
});
