// The hub's set-up calls and the search for hubs, against hubs on the virtual LAN.

import {describe, expect, it} from 'vitest';
import {hubMemberKeys} from '../testing/fake_cloud/routes/hub_member_keys';
import {FakeHub} from '../testing/fake_hub';
import {cloud, hub, layHubOnLan, opts, shell, VID} from '../testing/hub_on_lan';
import {hubPort, setHubHost, setHubPort} from './hub_client';
import {discoverHubs, hubBootstrap, hubIdentity, hubPing, locateVesselHub, sortDiscoveredHubs} from './hub_discovery';

layHubOnLan();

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
  it('pings this computer first, then each /24 once but not its own addresses, never more than 32 at a time', async () => {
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
        // The hub of this computer answers at the computer's own address too: the same hub.
        if (address === '192.168.8.20:8722') {
          shell.lan.add(address, hub.device);
          continue;
        }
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
    // This computer's three addresses are the hub found on loopback: not asked again, not listed twice.
    expect(asked).toHaveLength(1 + 254 * 2 - 3);
    expect(asked.some((url) => /\/\/(192\.168\.8\.(20|31)|10\.1\.2\.3):/.test(url))).toBe(false);
    expect(pinged.length).toBe(254 * 2 - 1 - 3);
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
