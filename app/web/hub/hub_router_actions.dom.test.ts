// The actions of a hub-managed router's card against a hub on the virtual LAN: a new address, the
// APN, and GPS off and on.

import {beforeEach, describe, expect, it} from 'vitest';

import {hub, opts} from '../testing/hub_on_lan';
import {gpsSources, ID, layHubWithRouter, MAC, routerInput, routerRecord} from '../testing/hub_router_bed';
import {addHubManagedRouter} from './add_hub_router';
import {apnFormOf, changeRouterAddress, readRouterApn, setRouterApn, setRouterGps} from './hub_router_actions';

layHubWithRouter();

describe('the router card’s actions', () => {
  beforeEach(async () => {
    hub.reachable.set('192.168.0.1', {probe: {model: 'IBR900', mac: MAC}, gpsSupported: 'yes'});
    hub.reachable.set('192.168.0.2', {probe: {model: 'IBR900', mac: MAC}, gpsSupported: 'yes'});
    await addHubManagedRouter(routerInput(), () => {}, opts);
  });

  it('a new address moves the router record and its position sources', async () => {
    expect(await changeRouterAddress(ID, ' 192.168.0.2 ', 8443, opts)).toEqual({
      ok: true,
      text: 'Address saved — the hub signed in at the new address.',
    });
    expect(routerRecord()).toMatchObject({netHost: '192.168.0.2', netPort: 8443});
    expect(gpsSources().map((s) => `${s.gpsHost}:${s.gpsPort}`)).toEqual(['192.168.0.2:8443']);
    expect((await changeRouterAddress(ID, '192.168.0.7', null, opts)).text).toBe(
      'The hub refused: the router did not answer at that address (HTTP 502)',
    );
    expect(await changeRouterAddress(ID, ' ', null, opts)).toEqual({ok: false, text: 'Enter the router address.'});
  });

  it('an APN mode the panel cannot show turns Apply off', async () => {
    hub.apn = {mode: 'custom-profile', apn: ''};
    const read = await readRouterApn(ID, opts);
    expect(read.form).toEqual({
      canApply: false,
      text: "The router's APN is set to “custom-profile”, which this panel cannot show. Change it on the router itself.",
    });
    expect(apnFormOf({mode: 'manual', apn: 'x'})).toEqual({mode: 'manual', apn: 'x', canApply: true});
    expect(await setRouterApn(ID, 'manual', ' ', opts)).toEqual({ok: false, text: 'Enter the APN name.'});
    expect((await setRouterApn(ID, 'manual', 'iot.example', opts)).text).toBe(
      'Applied — the router reports APN “iot.example”. The modem is reconnecting.',
    );
  });

  it('GPS off removes its sources, and on adds one again', async () => {
    expect((await setRouterGps(ID, false, opts)).text).toBe('GPS is off — the router’s GPS device was removed.');
    expect(gpsSources()).toEqual([]);
    expect(routerRecord()?.netProvidesGps).toBe(false);
    await setRouterGps(ID, true, opts);
    expect(gpsSources()).toHaveLength(1);
  });
});
