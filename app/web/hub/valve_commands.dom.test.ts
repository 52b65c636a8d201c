// Valve commands against a hub on the virtual LAN and the fake cloud's relay: a command sent to the
// hub, and the relay's held commands read, listed and cancelled.

import {beforeEach, describe, expect, it} from 'vitest';
import {hubArea} from '../testing/fake_cloud/routes/hub';
import {cloud, hub, layHubOnLan, opts, shell, VID} from '../testing/hub_on_lan';
import {HubHttpError} from './hub_client';
import {cancelHeldValveCommand, hubValveCommand, listHeldValveCommands, readHeldValveCommand} from './valve_commands';

layHubOnLan();

describe('a valve command', () => {
  it('goes to the hub even with a router agent named, and a refusal is the hub’s sentence', async () => {
    const agent = {...opts, hubLite: {host: '192.168.8.1'}};
    hub.capabilities.push('linktap');
    const failure = await hubValveCommand({devId: 'nope', action: 'close'}, agent).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(HubHttpError);
    expect(failure).toMatchObject({status: 404, door: 'lan'});
    expect((failure as HubHttpError).detail).toContain('that valve is not configured on this hub');
    hub.valves = [{devId: 'v1'}];
    expect(await hubValveCommand({devId: 'v1', action: 'close'}, agent)).toBeNull();
    expect(hub.valveCommands).toEqual([{devId: 'v1', action: 'close'}]);
    expect(shell.lan.requests.map((r) => r.address)).toEqual(['127.0.0.1:8722', '127.0.0.1:8722']);
  });
});

describe('held valve commands', () => {
  const body = {devId: 'v1', action: 'open' as const, durationSecs: 60};

  beforeEach(() => shell.lan.remove('127.0.0.1:8722'));

  it('reads a relay 202 as the held command only when asked to hold and the action matches', async () => {
    const held = await hubValveCommand(body, opts, {hold: true});
    expect(held).toMatchObject({id: 'held_1', devId: 'v1', action: 'open'});
    expect(cloud.calls.find((c) => c.path === '/api/hub/relay')?.body).toMatchObject({hold: 1});
    cloud.override('POST /api/hub/relay', () => ({held: true, id: 'h9', until: 1, devId: 'v1', action: 'close'}));
    expect(await hubValveCommand(body, opts, {hold: true})).toBeNull();
  });

  it('lists, reads and cancels held commands, discarding views that break the rules', async () => {
    const area = hubArea(cloud);
    area.held.set('a', {id: 'a', devId: 'v1', action: 'open', state: 'held', until: 9, heldAt: 5});
    area.held.set('b', {id: 'b', devId: 'v1', action: 'open', state: 'lost', until: 9});
    expect((await listHeldValveCommands(VID, opts)).map((h) => h.id)).toEqual(['a']);
    expect(await readHeldValveCommand(VID, 'nope', 3, opts)).toEqual({kind: 'unknown'});
    expect(await readHeldValveCommand(VID, 'a', 99, opts)).toMatchObject({kind: 'view', view: {state: 'held'}});
    expect(await cancelHeldValveCommand(VID, 'a', opts)).toMatchObject({kind: 'cancelled'});
    expect(await cancelHeldValveCommand(VID, 'a', opts)).toMatchObject({kind: 'already'});
    expect(await listHeldValveCommands(VID, {...opts, getIdToken: async () => null})).toEqual([]);
  });
});
