// The hub client against a hub on the virtual LAN and the fake cloud's key, relay and held-command
// calls: the LAN door with the member key and one fresh key, the relay when the LAN is silent,
// refusals as sentences, held valve commands, the set-up calls and the search for hubs.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {hubArea} from '../testing/fake_cloud/routes/hub';
import {hubMemberKeys} from '../testing/fake_cloud/routes/hub_member_keys';
import {FakeCloud} from '../testing/fake_cloud/server';
import {FakeHub} from '../testing/fake_hub';
import {installFakeShell} from '../testing/fake_shell';
import {
  cancelHeldValveCommand,
  discoverHubs,
  HubHttpError,
  hubBootstrap,
  hubCall,
  hubErrorText,
  hubIdentity,
  hubPing,
  hubPort,
  hubStatus,
  hubValveCommand,
  hubValveState,
  listHeldValveCommands,
  locateVesselHub,
  myHubKey,
  readHeldValveCommand,
  resetHubLocate,
  rotateMyHubKey,
  setHubHost,
  setHubPort,
  sortDiscoveredHubs,
} from './hub_client';

const VID = 'v_boat00001';
let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let hub: FakeHub;
let opts: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  resetHubLocate();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
  shell = installFakeShell();
  shell.lan.selfAddresses = [];
  hub = new FakeHub({vid: VID, token: 'dtok', name: 'Hub'});
  hub.keys.set(`hk_ann_${VID}`, 'owner');
  shell.lan.add('127.0.0.1:8722', hub.device);
  opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
});

const cloudPaths = () => cloud.calls.map((c) => `${c.method} ${c.path.split('?')[0]} ${c.status}`);

describe('the door choice', () => {
  it('sends the stored key by the LAN door, and after a 401 once more with a fresh key that is kept', async () => {
    localStorage.setItem(`lt_hub_key_${VID}`, 'stale');
    const answer = await hubCall({path: '/api/hub/status'}, opts);
    expect(answer).toMatchObject({door: 'lan', status: 200, body: {hubId: 'hub_fake0001'}});
    expect(hub.requests.map((r) => r.headers['x-ovik-key'])).toEqual(['stale', `hk_ann_${VID}`]);
    expect(localStorage.getItem(`lt_hub_key_${VID}`)).toBe(`hk_ann_${VID}`);
    expect(hub.requests[0]?.headers['Content-Type']).toBeUndefined();
  });

  it('carries a JSON body with its content type', async () => {
    await hubCall({method: 'POST', path: '/api/hub/config', body: {name: 'Galley'}}, opts);
    expect(hub.requests[0]).toMatchObject({method: 'POST', body: '{"name":"Galley"}'});
    expect(hub.requests[0]?.headers['Content-Type']).toBe('application/json');
    expect(hub.name).toBe('Galley');
  });

  it('a 401 the fresh key does not cure is a refusal of the LAN door, never sent to the relay', async () => {
    hub.keys.clear();
    const failure = await hubCall({path: '/api/hub/status'}, opts).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(HubHttpError);
    expect(failure).toMatchObject({status: 401, door: 'lan'});
    expect(cloudPaths()).not.toContain('POST /api/hub/relay 200');
    expect(cloud.calls.some((c) => c.path === '/api/hub/relay')).toBe(false);
  });

  it('goes by the relay when the LAN is silent, and a relay 503 shows the cloud’s own text', async () => {
    shell.lan.remove('127.0.0.1:8722');
    hubArea(cloud).connected.set(VID, hub);
    expect(await hubStatus(opts)).toMatchObject({vid: VID});
    const relayed = cloud.calls.find((c) => c.path === '/api/hub/relay');
    expect(relayed?.body).toEqual({vid: VID, method: 'GET', path: '/api/hub/status'});
    hubArea(cloud).connected.clear();
    await expect(hubStatus(opts)).rejects.toThrow(/^no hub$/);
  });

  it('a LAN-only call fails naming its path without the query', async () => {
    shell.lan.remove('127.0.0.1:8722');
    await expect(hubValveState({since: 4, waitSecs: 20}, opts)).rejects.toThrow(
      'the hub is not reachable on this network (/api/hub/linktap/state)',
    );
    expect(cloud.calls.some((c) => c.path === '/api/hub/relay')).toBe(false);
  });

  it('with no key to be had the call goes by the relay', async () => {
    shell.lan.remove('127.0.0.1:8722');
    hubArea(cloud).connected.set(VID, hub);
    cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: []});
    expect(await hubStatus(opts)).toMatchObject({vid: VID});
  });
});

describe('refusals as sentences', () => {
  it.each([
    [
      401,
      '',
      'The hub does not recognise this account’s key yet. If it has just been set up, give it a few minutes to sync with the cloud.',
    ],
    [
      403,
      '{"error":"managing a router needs a co-owner or the owner"}',
      'managing a router needs a co-owner or the owner',
    ],
    [403, '', 'Your role on this vessel does not allow that.'],
    [404, 'no such hub endpoint', 'That hub does not offer this — it may be running an older version.'],
    [503, '', 'No hub is connected for this vessel right now.'],
    [504, '  ', 'The hub did not answer in time.'],
    [
      502,
      '{"error":"the gateway did not accept that command"}',
      'The hub refused: the gateway did not accept that command (HTTP 502)',
    ],
    [500, '', 'The hub refused the request (HTTP 500).'],
  ])('%i %j', (status, detail, text) => {
    expect(hubErrorText(status, detail)).toBe(text);
  });

  it('cuts a long detail to 200 characters', () => {
    expect(hubErrorText(502, 'x'.repeat(500))).toBe(`The hub refused: ${'x'.repeat(200)} (HTTP 502)`);
  });
});

describe('keys', () => {
  it('rotating stores the new key and tells whether the hub already has it', async () => {
    expect(await rotateMyHubKey(opts)).toEqual({pushed: true});
    expect(localStorage.getItem(`lt_hub_key_${VID}`)).toBe(`hk_ann_${VID}_r1`);
    hubArea(cloud).pushed = false;
    expect(await rotateMyHubKey(opts)).toEqual({pushed: false});
  });

  it('says so when there is no vessel or no sign-in', async () => {
    await expect(myHubKey({...opts, vid: ''})).rejects.toThrow('No active vessel.');
    await expect(myHubKey({...opts, getIdToken: async () => null})).rejects.toThrow(
      'Sign in to manage this vessel’s hub.',
    );
  });
});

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

describe('set-up calls', () => {
  it('reads the hub id and signs the hub, and a refusal is the hub’s sentence', async () => {
    hub.token = '';
    expect((await hubIdentity()).hubId).toBe('hub_fake0001');
    const status = await hubBootstrap({vid: VID, name: 'Galley', token: 't1', heartbeatSecs: 60});
    expect(status).toMatchObject({registered: true, vid: VID, name: 'Galley'});
    await expect(hubIdentity()).rejects.toThrow('The hub refused: this hub is already signed to a vessel (HTTP 409)');
    expect(await hubPing()).toEqual({present: true, registered: true});
  });

  it('says no service answers when nothing listens', async () => {
    shell.lan.remove('127.0.0.1:8722');
    await expect(hubIdentity()).rejects.toThrow(
      'No hub service is answering on this computer. Install the background service first, then set the hub up.',
    );
    expect(await hubPing()).toEqual({present: false, registered: false});
  });

  it('keeps only a valid port', () => {
    localStorage.setItem('lt_hub_port', '70000');
    expect(hubPort()).toBe(8722);
    localStorage.setItem('lt_hub_port', 'abc');
    expect(hubPort()).toBe(8722);
    setHubPort(9000.7);
    expect(hubPort()).toBe(9000);
    setHubPort(0);
    expect(localStorage.getItem('lt_hub_port')).toBeNull();
  });
});

describe('discovery', () => {
  it('pings this computer first, then each /24 once, never more than 32 at a time', async () => {
    shell.lan.selfAddresses = ['192.168.8.20', '192.168.8.31', '127.0.0.1', '10.1.2.3'];
    const other = new FakeHub({hubId: 'hub_b'});
    shell.lan.add('192.168.8.44:8722', other.device);
    let open = 0;
    let most = 0;
    const pinged: string[] = [];
    for (let host = 1; host <= 254; host++) {
      for (const prefix of ['192.168.8', '10.1.2']) {
        const address = `${prefix}.${host}:8722`;
        if (address === '192.168.8.44:8722') continue;
        shell.lan.add(address, async () => {
          pinged.push(address);
          open++;
          most = Math.max(most, open);
          await new Promise((resolve) => setTimeout(resolve, 1));
          open--;
          throw 'Request failed: connect timed out after 1200 ms';
        });
      }
    }
    const found = await discoverHubs();
    expect(found.map((h) => h.host)).toEqual(['192.168.8.44', '127.0.0.1']);
    expect(most).toBeLessThanOrEqual(32);
    expect(most).toBeGreaterThan(1);
    const asked = shell.calls.filter((c) => c.command === 'lan_http_request').map((c) => String(c.args.url));
    expect(asked[0]).toBe('http://127.0.0.1:8722/api/hub/ping');
    expect(asked).toHaveLength(1 + 254 * 2);
    expect(pinged.length).toBe(254 * 2 - 1);
  });

  it('orders adoptable, damaged, unregistered, registered; a hub-lite agent is left out', () => {
    const hubOf = (host: string, flags: Partial<Record<'registered' | 'adoptable' | 'configDamaged', boolean>>) => ({
      host,
      port: 8722,
      version: '1',
      registered: false,
      adoptable: false,
      configDamaged: false,
      ...flags,
    });
    const sorted = sortDiscoveredHubs([
      hubOf('10.0.0.9', {registered: true}),
      hubOf('10.0.0.8', {}),
      hubOf('10.0.0.7', {configDamaged: true}),
      hubOf('10.0.0.6', {adoptable: true}),
      hubOf('10.0.0.5', {registered: true}),
    ]);
    expect(sorted.map((h) => h.host)).toEqual(['10.0.0.6', '10.0.0.7', '10.0.0.8', '10.0.0.5', '10.0.0.9']);
  });

  it('leaves out a router’s agent', async () => {
    hub.lite = true;
    expect(await discoverHubs()).toEqual([]);
  });

  it('locates the vessel’s hub once within ten minutes, and remembers where it is', async () => {
    shell.lan.remove('127.0.0.1:8722');
    shell.lan.selfAddresses = ['192.168.8.20'];
    shell.lan.add('192.168.8.50:8722', hub.device);
    let now = 1_000_000;
    const located = await locateVesselHub(opts, () => now);
    expect(located?.host).toBe('192.168.8.50');
    expect(localStorage.getItem('lt_hub_host')).toBe('192.168.8.50');
    const before = shell.calls.length;
    now += 599_999;
    expect(await locateVesselHub(opts, () => now)).toBeNull();
    expect(shell.calls.length).toBe(before);
  });

  it('never hands the fresh key to a host that refused the stored one', async () => {
    setHubHost('192.168.8.1');
    localStorage.setItem(`lt_hub_key_${VID}`, 'stale');
    shell.lan.remove('127.0.0.1:8722');
    shell.lan.selfAddresses = ['192.168.8.20'];
    shell.lan.add('192.168.8.50:8722', hub.device);
    hubMemberKeys(cloud).set(`ann:${VID}`, 'fresh');
    expect(await locateVesselHub(opts)).toBeNull();
    const keysSent = hub.requests.map((r) => r.headers['x-ovik-key']).filter((k) => k !== undefined);
    expect(keysSent).toEqual(['stale']);
  });
});
