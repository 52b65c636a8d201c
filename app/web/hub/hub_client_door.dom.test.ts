// The hub client as the router modules' door, against a hub on the virtual LAN.

import {expect, it} from 'vitest';

import {hubDoor} from '../routers/hub_door';
import {hub, opts} from '../testing/hub_on_lan';
import {layHubWithRouter} from '../testing/hub_router_bed';
import {wireHubClientDoor} from './hub_client_door';

layHubWithRouter();

it('gives the router modules the hub client as their door', async () => {
  const restore = wireHubClientDoor();
  try {
    expect(await hubDoor().memberKey(opts, false)).toBe('k-ann');
    expect(await hubDoor().hubManagesRouters(opts)).toBe('hub');
    expect(await hubDoor().hubDiscoversGps(opts)).toBe(true);
    hub.capabilities = [];
    expect(await hubDoor().hubManagesRouters(opts)).toBe('none');
  } finally {
    restore();
  }
});
