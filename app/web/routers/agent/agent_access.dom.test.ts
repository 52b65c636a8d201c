// Reaching a router's agent: its port, the management key from the cloud, the management door with
// its refusals, commands by the LAN door or the cloud's queue, and the hub routes with the member's
// key, the management key and the relay.

import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeAgent} from '../../testing/routers/fake_agent';
import {type HubDoor, HubHttpError, provideHubDoor} from '../hub_door';
import {forgetHubLitePort, hubLitePort} from './agent_port';
import {
  applyLockdownViaDoor,
  DOOR_TEXTS,
  hubLiteCommandResultText,
  hubLiteDoor,
  readLockdownViaDoor,
  sendHubLiteCommand,
} from './door';
import {hubLiteDoorCall, hubLiteTarget, noAnswerText} from './door_call';
import {hubLiteMgmtKey, MGMT_KEY_TEXTS, mgmtKeyStorageKey} from './mgmt_key';

const VID = 'v_boat00001';
const HOST = '192.168.8.1';
const ROUTER = {id: 'ovi_net_9483c4123456', netHost: HOST, netVendor: 'glinet', netAgentEnrolled: true};

let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let agent: FakeAgent;
let options: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  forgetHubLitePort();
  shell = installFakeShell();
  agent = new FakeAgent('mgmt-key-1');
  shell.lan.add(`${HOST}:8722`, agent.device);
  routersArea(cloud).mgmtKeys.set(`${VID}/${ROUTER.id}`, 'mgmt-key-1');
  options = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
});

const cloudCalls = () => cloud.calls.map((c) => `${c.method} ${c.path} ${c.status}`);

describe('the agent port', () => {
  it('pings 8722 then 8181 and remembers 8181 for the host', async () => {
    shell.lan.remove(`${HOST}:8722`);
    shell.lan.add(`${HOST}:8181`, agent.device);
    expect(await hubLitePort(` ${HOST} `)).toBe(8181);
    expect(await hubLitePort(HOST)).toBe(8181);
    expect(shell.lan.requests.map((r) => `${r.address} ${r.path}`)).toEqual([`${HOST}:8181 /api/hub/ping`]);
    const asked = shell.calls.filter((c) => c.command === 'lan_http_request').map((c) => c.args.url);
    expect(asked).toEqual([`http://${HOST}:8722/api/hub/ping`, `http://${HOST}:8181/api/hub/ping`]);
  });

  it('takes 8722 when it answers, and 8181 when nothing answers or there is no host', async () => {
    expect(await hubLitePort(HOST)).toBe(8722);
    expect(await hubLitePort('192.168.8.9')).toBe(8181);
    expect(await hubLitePort('  ')).toBe(8181);
  });

  it('asks again after it was forgotten', async () => {
    await hubLitePort(HOST);
    forgetHubLitePort(HOST);
    await hubLitePort(HOST);
    expect(shell.lan.requests).toHaveLength(2);
  });
});

describe('the management key', () => {
  it('is fetched once with the bearer ID token, then read from storage', async () => {
    expect(await hubLiteMgmtKey(ROUTER.id, options)).toBe('mgmt-key-1');
    expect(localStore.text(mgmtKeyStorageKey(VID, ROUTER.id))).toBe('mgmt-key-1');
    expect(await hubLiteMgmtKey(ROUTER.id, options)).toBe('mgmt-key-1');
    expect(cloudCalls()).toEqual(['GET /api/hub-lite/mgmt-key 200']);
    expect(cloud.calls[0]?.uid).toBe('ann');
  });

  it.each([
    [{vid: ''}, MGMT_KEY_TEXTS.noVessel],
    [{getIdToken: async () => null}, MGMT_KEY_TEXTS.signIn],
    [{vid: 'v_other0001'}, MGMT_KEY_TEXTS.refused(404)],
  ])('refuses with %j', async (change, sentence) => {
    await expect(hubLiteMgmtKey(ROUTER.id, {...options, ...change})).rejects.toThrow(sentence);
  });
});

describe('the management door', () => {
  it('sends the status query with the management key', async () => {
    expect(await hubLiteDoor(ROUTER, 'action=status', {}, options)).toEqual(agent.status);
    const door = shell.calls.find((c) => String(c.args.url).includes('/cgi-bin/mgmt'));
    expect(door?.args).toMatchObject({
      url: `http://${HOST}:8722/cgi-bin/mgmt?action=status`,
      method: 'GET',
      headers: {Authorization: 'Bearer mgmt-key-1'},
      timeoutMs: 5000,
    });
  });

  it('fetches a fresh key after a 401 and sends once more', async () => {
    localStore.setText(mgmtKeyStorageKey(VID, ROUTER.id), 'stale-key');
    expect(await hubLiteDoor(ROUTER, 'action=status', {}, options)).toEqual(agent.status);
    expect(localStore.text(mgmtKeyStorageKey(VID, ROUTER.id))).toBe('mgmt-key-1');
  });

  it('names both versions when the agent is older than 0.14.3', async () => {
    agent.version = '0.14.1';
    await expect(hubLiteDoor(ROUTER, 'action=status', {}, options)).rejects.toThrow(
      'This router’s hub-lite does not offer that — it is running an older version (0.14.3 added this door, 0.15.0 the /api/hub routes).',
    );
  });

  it('gives nothing when the agent has not collected its key, or the router is out of reach', async () => {
    agent.mgmtKey = null;
    expect(await hubLiteDoor(ROUTER, 'action=status', {}, options)).toBeNull();
    expect(await hubLiteDoor({...ROUTER, netHost: '192.168.8.77'}, 'action=status', {}, options)).toBeNull();
    expect(await hubLiteDoor({...ROUTER, netHost: ''}, 'action=status', {}, options)).toBeNull();
  });

  it('keeps the refusal of a key the router does not know, with its sentence', async () => {
    agent.mgmtKey = 'rotated-on-the-router';
    await expect(hubLiteDoor(ROUTER, 'action=status', {}, options)).rejects.toThrow(DOOR_TEXTS.unknownKey);
  });

  it('reads and applies the lockdown, the allowed addresses one per line', async () => {
    expect(await readLockdownViaDoor(ROUTER, options)).toBe('OVIK_LK_NONE\n');
    const listing = await applyLockdownViaDoor(ROUTER, {catchAll: true, allowMacs: ['aa:bb:cc:00:11:22']}, options);
    expect(listing).toContain("firewall.@rule[2].name='ovik_lk_allow_0'");
    const apply = shell.calls.filter((c) => String(c.args.url).includes('action=lockdown')).at(-1);
    expect(apply?.args).toMatchObject({
      url: `http://${HOST}:8722/cgi-bin/mgmt?action=lockdown&catch=1`,
      method: 'POST',
      body: 'aa:bb:cc:00:11:22',
      headers: {Authorization: 'Bearer mgmt-key-1', 'Content-Type': 'text/plain'},
    });
  });
});

describe('commands', () => {
  it('run at once through the LAN door', async () => {
    const result = await sendHubLiteCommand(ROUTER, 'reboot_modem', options);
    expect(result).toEqual({ok: true, door: 'lan'});
    expect(agent.commands).toEqual(['reboot_modem']);
    expect(hubLiteCommandResultText(result, 'Restart modem')).toBe('Done — restart modem ran on the router just now.');
  });

  it('are queued in the cloud for an enrolled router out of reach', async () => {
    const away = {...ROUTER, netHost: '192.168.8.77'};
    const result = await sendHubLiteCommand(away, 'report_now', options);
    expect(result).toEqual({ok: true, door: 'cloud', pending: 1});
    expect(routersArea(cloud).queued).toEqual([{vid: VID, deviceId: ROUTER.id, cmd: 'report_now'}]);
    expect(hubLiteCommandResultText(result, 'Report now')).toBe(
      'Queued — report now will run when the router next checks in (usually within a few minutes).',
    );
  });

  it('are refused for a router out of reach that is not enrolled, without any cloud call', async () => {
    const away = {...ROUTER, netHost: '192.168.8.77', netAgentEnrolled: false};
    localStore.setText(mgmtKeyStorageKey(VID, ROUTER.id), 'mgmt-key-1');
    const result = await sendHubLiteCommand(away, 'reboot', options);
    expect(result).toEqual({ok: false, door: 'none', error: DOOR_TEXTS.unreachableNotEnrolled});
    expect(cloud.calls).toEqual([]);
  });

  it("show the cloud's refusal, and the LAN door's", async () => {
    const away = {...ROUTER, netHost: '192.168.8.77'};
    cloud.failNext('POST /api/hub-lite/command', {status: 403, body: {error: 'Only co-owners can do that.'}});
    expect(await sendHubLiteCommand(away, 'reboot', options)).toEqual({
      ok: false,
      door: 'cloud',
      error: 'Only co-owners can do that.',
    });
    agent.version = '0.14.0';
    const refused = await sendHubLiteCommand(ROUTER, 'reboot', options);
    expect(refused).toMatchObject({ok: false, door: 'lan'});
    expect(hubLiteCommandResultText(refused, 'Reboot router')).toBe(DOOR_TEXTS.tooOld);
  });
});

describe('the hub routes of the agent', () => {
  const relayed: unknown[] = [];
  let memberKey = 'member-key-1';
  const door: Partial<HubDoor> = {
    memberKey: async (_options, force) => (force ? 'member-key-2' : memberKey),
    relay: async (request) => {
      relayed.push(request);
      return {door: 'relay', status: 200, body: {via: 'relay'}};
    },
    enrollDeviceToken: async () => ({ok: false, error: 'unused'}),
    revokeDeviceToken: async () => ({ok: false, error: 'unused'}),
  };
  let restore: () => void;
  beforeEach(() => {
    relayed.length = 0;
    memberKey = 'member-key-1';
    restore = provideHubDoor(door);
    agent.routes.set('GET /net/wan', () => ({wan: 'lte', up: true}));
  });
  afterEach(() => restore());

  const target = hubLiteTarget(ROUTER);

  it('is asked with the member key', async () => {
    agent.memberKeys.add('member-key-1');
    expect(await hubLiteDoorCall(target, '/api/hub/net/wan', {}, options)).toEqual({wan: 'lte', up: true});
    const call = shell.calls.find((c) => String(c.args.url).endsWith('/api/hub/net/wan'));
    expect(call?.args).toMatchObject({headers: {Authorization: 'Bearer member-key-1'}, timeoutMs: 8000});
  });

  it('tries a fresh member key after a 401, then the management key', async () => {
    agent.memberKeys.add('member-key-2');
    expect(await hubLiteDoorCall(target, '/api/hub/net/wan', {}, options)).toEqual({wan: 'lte', up: true});
    agent.memberKeys.clear();
    expect(await hubLiteDoorCall(target, '/api/hub/net/wan', {}, options)).toEqual({wan: 'lte', up: true});
    const keys = shell.calls
      .filter((c) => String(c.args.url).endsWith('/api/hub/net/wan'))
      .map((c) => (c.args.headers as Record<string, string>).Authorization);
    expect(keys).toEqual([
      'Bearer member-key-1',
      'Bearer member-key-2',
      'Bearer member-key-1',
      'Bearer member-key-2',
      'Bearer mgmt-key-1',
    ]);
    expect(relayed).toEqual([]);
  });

  it('passes a refusal up as a HubHttpError of the hub-lite door', async () => {
    agent.memberKeys.add('member-key-1');
    const failure = hubLiteDoorCall(target, '/api/hub/net/lan', {}, options);
    await expect(failure).rejects.toBeInstanceOf(HubHttpError);
    await expect(failure).rejects.toMatchObject({status: 501, door: 'hub-lite'});
    expect(relayed).toEqual([]);
  });

  it('goes by the relay when the router does not answer, or when there is no target', async () => {
    const away = {...target!, host: '192.168.8.77'};
    expect(await hubLiteDoorCall(away, '/api/hub/net/wan', {method: 'POST', body: {a: 1}}, options)).toEqual({
      via: 'relay',
    });
    expect(await hubLiteDoorCall(null, '/api/hub/net/wan', {}, options)).toEqual({via: 'relay'});
    expect(relayed).toEqual([
      {path: '/api/hub/net/wan', method: 'POST', body: {a: 1}, timeoutMs: undefined},
      {path: '/api/hub/net/wan', body: undefined, timeoutMs: undefined},
    ]);
  });

  it('fails on the LAN alone when asked to, with the no-answer sentence', async () => {
    const away = {...target!, host: '192.168.8.77'};
    await expect(hubLiteDoorCall(away, '/api/hub/os', {timeoutMs: 5000}, {...options, lanOnly: true})).rejects.toThrow(
      noAnswerText('Couldn’t reach 192.168.8.77 — no answer in 5 seconds.'),
    );
    expect(relayed).toEqual([]);
  });
});
