// Where the calls of the routers the hub drives go: to the hub, or on a vessel without one to an
// enrolled GL.iNet router's agent, with the member key.

import {describe, expect, it} from 'vitest';

import {hub, opts, shell} from '../testing/hub_on_lan';
import {layHubWithRouter} from '../testing/hub_router_bed';
import {FakeAgent} from '../testing/routers/fake_agent';
import {addDevice} from '../vessel/vehicle_manager';
import {wireHubClientDoor} from './hub_client_door';
import {changeRouterAddress} from './hub_router_actions';
import {routerHubTarget} from './hub_routers';

layHubWithRouter();

describe('without a hub', () => {
  it('every router request goes to an enrolled GL.iNet router’s agent', async () => {
    const devices = [
      {id: 'ovi_net_glinet', netVendor: 'glinet', netHost: '192.168.8.1', netAgentEnrolled: true},
      {id: 'ovi_net_pep', netVendor: 'peplink', netHost: '192.168.0.1', netManagedBy: 'hub', netAgentEnrolled: true},
    ];
    expect(routerHubTarget(devices)).toEqual({hubLite: {deviceId: 'ovi_net_glinet', host: '192.168.8.1'}});
    expect(routerHubTarget([...devices, {id: 'hub_1', hubRole: true}])).toEqual({});
  });

  it('reaches the agent with the member key', async () => {
    localStorage.setItem('lt_devices', '[]');
    addDevice({id: 'ovi_net_glinet', netVendor: 'glinet', netHost: '192.168.8.1', netAgentEnrolled: true});
    const agent = new FakeAgent('mgmt');
    agent.memberKeys.add('k-ann');
    shell.lan.add('192.168.8.1:8722', agent.device);
    const restore = wireHubClientDoor();
    await changeRouterAddress('ovi_net_x', '192.168.0.5', null, opts).finally(restore);
    expect(agent.requests.some((r) => r.path === '/api/hub/routers')).toBe(true);
    expect(hub.requests.some((r) => r.path === '/api/hub/routers')).toBe(false);
  });
});
