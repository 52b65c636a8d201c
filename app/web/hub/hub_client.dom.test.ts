// The hub client against a hub on the virtual LAN and the fake cloud's key and relay calls: the LAN
// door with the member key and one fresh key, the relay when the LAN is silent, refusals as sentences.

import {describe, expect, it} from 'vitest';
import {hubArea} from '../testing/fake_cloud/routes/hub';
import {cloud, hub, layHubOnLan, opts, shell, VID} from '../testing/hub_on_lan';
import {HubHttpError, hubCall, hubErrorText, hubStatus} from './hub_client';
import {hubValveState} from './valve_commands';

layHubOnLan();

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
