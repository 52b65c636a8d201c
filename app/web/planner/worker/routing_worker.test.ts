import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {boxFeature, FakeEncDirect} from '../../testing/planner/fake_enc_direct';
import {FakeTiles} from '../../testing/planner/fake_tiles';
import {pageChartHttp} from '../charts/page_http';
import {plannerHosts} from '../hosts';
import type {Waypoint} from '../route/route_model';
import type {PortLike} from './protocol';
import {connectRouting} from './routing_client';
import {serveRouting} from './routing_service';

// These talk to loopback fakes over many requests; a busy machine can take a while.
const SLOW_MS = 60_000;

const wp = (id: string, lat: number, lon: number): Waypoint => ({id, name: '', lat, lon, via: 'placed'});

describe("the routing worker's protocol", {timeout: SLOW_MS}, () => {
  let enc: FakeEncDirect;
  let tiles: FakeTiles;
  beforeAll(async () => {
    enc = await FakeEncDirect.start({227: [boxFeature(39.95, -70.05, 40.05, -69.95, {DRVAL1: 8})]});
    tiles = await FakeTiles.start();
    for (const kind of ['land', 'depth', 'bathy', 'graph'] as const) tiles.meta(kind, {status: 404});
  });
  afterAll(async () => {
    await enc.close();
    await tiles.close();
  });

  it('plans on the far side of a message channel, with every request carried by the near side', async () => {
    const channel = new MessageChannel();
    const stop = serveRouting(channel.port1 as unknown as PortLike);
    const client = connectRouting(channel.port2 as unknown as PortLike, {
      http: pageChartHttp,
      hosts: {...plannerHosts, encDirect: enc.origin, cloudApiBase: tiles.origin},
    });
    try {
      const plan = await client.planRoute([wp('a', 40, -70.01), wp('b', 40, -69.99)], {
        draftM: 1.5,
        allowUnsurveyed: true,
        routingModel: 'raster',
      });
      expect(plan?.combined?.outcome).toBe('routed');
      expect(plan!.combined!.waypoints[0]!.id).toBe('a');
      expect(enc.requests.length).toBeGreaterThan(0);
      // A request the page cannot carry fails the chart query, not the plan.
      const unreachable = connectRouting(channel.port2 as unknown as PortLike, {
        http: pageChartHttp,
        hosts: {...plannerHosts, encDirect: 'http://127.0.0.1:9', cloudApiBase: 'http://127.0.0.1:9'},
      });
      const failed = await unreachable.planRoute([wp('a', 40, -70.01), wp('b', 40, -69.99)], {
        draftM: 1.5,
        routingModel: 'raster',
      });
      expect(failed?.combined?.chartCoverage ?? failed?.legs[0]?.result.chartCoverage).toBe('incomplete');
      unreachable.close();
    } finally {
      client.close();
      stop();
      channel.port1.close();
      channel.port2.close();
    }
  });
});
