// The valve command road against a hub on the virtual LAN, the fake cloud's relay and holds, and a
// fake LinkTap gateway: which road a command takes, what each logs, and that a stop the gateway
// did not confirm is never reported as done.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import type {HeldValveCommand} from '../../hub/valve_commands';
import {hubArea} from '../../testing/fake_cloud/routes/hub';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {FakeHub} from '../../testing/fake_hub';
import {FakeLinkTapGateway} from '../../testing/fake_linktap_gateway';
import {installFakeShell} from '../../testing/fake_shell';
import {closeValve, executorReason, openValve, type RoadDeps, resultError, valveExecutor} from './command_road';
import {EXECUTOR_REASONS, NO_ROUTE_TO_VALVE} from './texts';

const VID = 'v_boat00001';
const GATEWAY = '192.168.1.50';
let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let hub: FakeHub;
let gateway: FakeLinkTapGateway;
let lines: [string, string][];
let followed: HeldValveCommand[];
let delivered: HeldValveCommand | null;
let deps: RoadDeps;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
  localStorage.setItem('lt_active_vehicle_id', VID);
  localStorage.setItem(`lt_hub_key_${VID}`, 'k-ann');
  localStorage.setItem('lt_devices', JSON.stringify([{id: 'hub_fake0001', type: 'hub', hubRole: true}]));
  localStorage.setItem('lt_gateway_ip', GATEWAY);
  localStorage.setItem('lt_gateway_id', 'GW1');
  shell = installFakeShell();
  shell.lan.selfAddresses = [];
  hub = new FakeHub({vid: VID, token: 'dtok'});
  hub.keys.set('k-ann', 'control');
  hub.capabilities.push('linktap');
  hub.valves = [{devId: 'D1', watering: '1'}];
  shell.lan.add('127.0.0.1:8722', hub.device);
  gateway = new FakeLinkTapGateway('GW1', [{id: 'D1', name: 'Galley', watering: true}]);
  shell.lan.add(GATEWAY, gateway.device);
  lines = [];
  followed = [];
  delivered = null;
  deps = {
    log: (type, message) => lines.push([type, message]),
    follow: async (held) => {
      followed.push(held);
      return delivered;
    },
    cloud: {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'},
  };
});

/** The hub is off the LAN and not connected to the cloud either. */
const hubOffline = () => {
  shell.lan.remove('127.0.0.1:8722');
  hubArea(cloud).absentAnswer = {error: 'No hub is connected for this vehicle right now.'};
};

describe('the road', () => {
  it.each([
    [{hubRegistered: false, hubReachable: false, hubHasLinkTap: false}, 'direct', EXECUTOR_REASONS.notRegistered],
    [{hubRegistered: true, hubReachable: false, hubHasLinkTap: false}, 'direct', EXECUTOR_REASONS.notReachable],
    [{hubRegistered: true, hubReachable: true, hubHasLinkTap: false}, 'direct', EXECUTOR_REASONS.noLinkTap],
    [{hubRegistered: true, hubReachable: true, hubHasLinkTap: true}, 'hub', EXECUTOR_REASONS.hub],
  ])('%o goes %s', (context, road, reason) => {
    expect(valveExecutor(context)).toBe(road);
    expect(executorReason(context)).toBe(reason);
  });

  it('reads a delivered hold’s result', () => {
    const view = {id: 'h', devId: 'D1', action: 'open', heldAt: 0} as const;
    expect(resultError({...view, status: 200})).toBeNull();
    expect(resultError({...view, status: 409, body: '{"error":"busy"}'})).toBe('The hub refused: busy (HTTP 409)');
  });
});

describe('closing', () => {
  it('with no hub on the vessel goes straight to the gateway and says nothing of a hub', async () => {
    localStorage.setItem('lt_devices', '[]');
    await closeValve('D1', 'manual', deps);
    expect(gateway.commands).toEqual([{cmd: 7, gw_id: 'GW1', dev_id: 'D1'}]);
    expect(hub.requests).toEqual([]);
    expect(lines).toEqual([['success', 'Local API Stop command received by Gateway.']]);
  });

  it('through a hub that watches the valve, and not at the gateway', async () => {
    await closeValve('D1', 'limit', deps);
    expect(hub.valveCommands).toEqual([{devId: 'D1', action: 'close'}]);
    expect(gateway.commands).toEqual([]);
    expect(lines).toEqual([['success', 'Close command sent through the hub, which owns this valve.']]);
  });

  it('a manual close with the hub offline at the relay sends a relay hold and the direct close', async () => {
    hubOffline();
    await closeValve('D1', 'manual', deps);
    expect(followed.map((h) => [h.devId, h.action])).toEqual([['D1', 'close']]);
    expect(gateway.commands).toEqual([{cmd: 7, gw_id: 'GW1', dev_id: 'D1'}]);
    expect(lines).toEqual([
      ['info', EXECUTOR_REASONS.notReachable],
      ['success', 'Local API Stop command received by Gateway.'],
    ]);
  });

  it('an automatic close never asks for a hold', async () => {
    hubOffline();
    await closeValve('D1', 'limit', deps);
    expect(hubArea(cloud).held.size).toBe(0);
    expect(gateway.commands).toHaveLength(1);
  });

  it('falls back to the gateway when the hub refuses, logging why', async () => {
    hub.refuseValve = {status: 502, error: 'the gateway did not accept that command: timeout'};
    await closeValve('D1', 'manual', deps);
    expect(lines[0]).toEqual([
      'warning',
      'The hub could not run that command (The hub refused: the gateway did not accept that command: timeout (HTTP 502)) — sending it directly instead.',
    ]);
    expect(gateway.commands).toHaveLength(1);
  });

  it.each([
    ['refuses the stop', (g: FakeLinkTapGateway) => (g.refuseNext = 6), 'Gateway internal error (ret 6)'],
    ['answers with something else', () => shell.lan.add(GATEWAY, () => ({body: '<html>login</html>'})), 'read'],
  ])('fails when the gateway %s, though the desktop road answered', async (_case, spoil, reason) => {
    localStorage.setItem('lt_devices', '[]');
    spoil(gateway);
    await expect(closeValve('D1', 'limit', deps)).rejects.toThrow(reason);
    expect(lines).toEqual([['danger', expect.stringMatching(/^API Stop command failed: .+/)]]);
  });

  it('without a gateway address and no hub there is no road', async () => {
    localStorage.setItem('lt_devices', '[]');
    localStorage.removeItem('lt_gateway_ip');
    await expect(closeValve('D1', 'manual', deps)).rejects.toThrow(NO_ROUTE_TO_VALVE);
    expect(lines).toEqual([['danger', `API Stop command failed: ${NO_ROUTE_TO_VALVE}`]]);
  });
});

describe('opening', () => {
  const params = {durationSecs: 600, volumeCapL: 40, mode: 'normal'};

  it('goes through the hub with its parameters', async () => {
    await openValve('D1', params, true, deps);
    expect(hub.valveCommands).toEqual([{devId: 'D1', action: 'open', ...params}]);
    expect(lines).toEqual([['success', 'Open command sent through the hub, which owns this valve.']]);
  });

  it('refused by the hub fails with the hub’s sentence alone, and never goes to the gateway', async () => {
    hub.refuseValve = {status: 502, error: 'the gateway did not accept that command: busy'};
    await expect(openValve('D1', params, true, deps)).rejects.toThrow(
      'The hub refused: the gateway did not accept that command: busy (HTTP 502)',
    );
    // The failure is the open's one line, written by its caller: nothing says "directly".
    expect(lines).toEqual([]);
    expect(gateway.commands).toEqual([]);
  });

  it('with the hub offline, by the user, is held and succeeds once delivered', async () => {
    hubOffline();
    delivered = {id: 'held_1', devId: 'D1', action: 'open', heldAt: 0, state: 'delivered', status: 200};
    await openValve('D1', params, true, deps);
    expect(followed.map((h) => h.action)).toEqual(['open']);
    expect(lines).toEqual([['success', 'Open command sent through the hub, which owns this valve.']]);
  });

  it('a held open delivered with 409 fails with the hub’s sentence', async () => {
    hubOffline();
    delivered = {id: 'held_1', devId: 'D1', action: 'open', heldAt: 0, status: 409, body: '{"error":"conflict"}'};
    const failure = await openValve('D1', params, true, deps).catch((e: unknown) => e);
    expect(failure).toMatchObject({status: 409, message: 'The hub refused: conflict (HTTP 409)'});
    expect(lines).toEqual([]);
  });

  it.each([
    [
      'the hub offline',
      () => hubOffline(),
      'The hub did not answer. The valve opens only through the hub: check it is powered and on this network.',
    ],
    [
      'no hub on the vessel',
      () => localStorage.setItem('lt_devices', '[]'),
      "No hub on this vessel. The valve opens only through the boat's hub: add one in Settings → Devices.",
    ],
  ])('an automatic open with %s is not held, and fails saying why in one line', async (_case, lay, why) => {
    lay();
    await expect(openValve('D1', params, false, deps)).rejects.toThrow(why);
    expect(hubArea(cloud).held.size).toBe(0);
    expect(lines).toEqual([]);
    expect(gateway.commands).toEqual([]);
  });
});
