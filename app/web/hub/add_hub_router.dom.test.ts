// Adding a router for the hub to drive, against a hub on the virtual LAN and the fake cloud's
// enrolment: with and without GPS, with the cloud refusing its key, with an APN, and unreachable.

import {describe, expect, it} from 'vitest';

import {cloud, hub, opts} from '../testing/hub_on_lan';
import {gpsSources, ID, layHubWithRouter, MAC, routerInput, routerRecord} from '../testing/hub_router_bed';
import {addHubManagedRouter} from './add_hub_router';
import {issueRouterKey} from './hub_router_actions';

layHubWithRouter();

describe('adding a router to the hub', () => {
  it('a router with no GPS is added without it, even with the box ticked', async () => {
    const steps: string[] = [];
    const result = await addHubManagedRouter(routerInput(), (text) => steps.push(text), opts);
    expect(result).toEqual({
      ok: true,
      message: 'The hub is managing this router and reporting for it — nothing runs on the router itself.',
    });
    expect(steps).toEqual([
      'Asking the hub to sign in to the router…',
      'Issuing this router a key…',
      'Handing the router to the hub…',
    ]);
    const sent = hub.requests.filter((r) => r.path === '/api/hub/routers').map((r) => JSON.parse(r.body));
    expect(sent[1]).toEqual({
      action: 'add',
      id: ID,
      vendor: 'cradlepoint',
      name: 'IBR900',
      host: '192.168.0.1',
      gpsEnabled: false,
      enabled: true,
      username: 'admin',
      pollSecs: 300,
      password: 'pw',
      agentToken: 'dtok-1',
    });
    expect(routerRecord()).toMatchObject({
      netManagedBy: 'hub',
      netProvidesGps: false,
      netAgentEnrolled: true,
      netModel: 'IBR900',
      role: 'Connectivity',
    });
    expect(gpsSources()).toEqual([]);
  });

  it('the cloud refusing a key still adds the router, without cloud reporting', async () => {
    cloud.failNext('POST /api/hub-lite/enroll', {status: 403, body: {error: 'Only co-owners can do that.'}});
    const result = await addHubManagedRouter(routerInput(), () => {}, opts);
    expect(result.message).toBe(
      'Added — the hub is managing it, but cloud reporting could not be set up: Only co-owners can do that.. You can retry from its settings.',
    );
    expect(routerRecord()?.netAgentEnrolled).toBe(false);
    expect(hub.routers[0]?.agentEnrolled).toBe(false);
    expect(await issueRouterKey(ID, opts)).toEqual({
      ok: true,
      text: 'Key issued and handed to the hub — the router’s status now reaches the cloud.',
    });
    expect(routerRecord()?.netAgentEnrolled).toBe(true);
  });

  it('a router with GPS gets a position source, and a refused APN says so', async () => {
    hub.reachable.set('192.168.0.1', {probe: {model: 'IBR900', mac: MAC}, gpsSupported: 'yes'});
    hub.refuseApn = 'the modem refused that APN';
    const result = await addHubManagedRouter(
      routerInput({gps: null, name: 'Mast', apn: {mode: 'manual', apn: 'iot.example'}}),
      () => {},
      opts,
    );
    expect(result.message).toBe(
      'Added, but the APN could not be set: The hub refused: the modem refused that APN (HTTP 502). You can retry from its settings.',
    );
    expect(gpsSources()).toEqual([
      expect.objectContaining({
        name: 'Mast GPS',
        gpsSource: 'cradlepoint',
        gpsRouterId: ID,
        gpsViaHub: true,
        gpsPollSec: 120,
        gpsPrimary: true,
      }),
    ]);
  });

  it('an unreachable router is the hub’s refusal', async () => {
    const result = await addHubManagedRouter(routerInput({host: '192.168.0.9'}), () => {}, opts);
    expect(result).toEqual({
      ok: false,
      message: 'The hub refused: the router did not answer at that address (HTTP 502)',
    });
    expect(routerRecord()).toBeUndefined();
  });
});
