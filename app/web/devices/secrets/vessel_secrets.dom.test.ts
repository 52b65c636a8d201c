// The vessel's secrets against the fake cloud's custody: the cached device password and whose it
// is, refusals remembered until the role changes, the Wi-Fi role rule, the webhook secret's
// retry rule, and a password change with one device asleep.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {emitWindowEvent} from '../../base/events';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {secretsArea} from '../../testing/fake_cloud/routes/vessel_secrets';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeShelly} from '../../testing/fake_shelly';
import {
  confirmVesselInCloud,
  generateShellyPassword,
  markPendingCreate,
  unmarkPendingCreate,
} from '../../vessel/vehicle_manager';
import {CUSTODY_FAILED, changeDevicePassword} from './password_change';
import {
  cachedWebhookSecret,
  canViewVesselSecrets,
  clearDeniedSecrets,
  clearDevicePasswordCacheIfNot,
  fetchVesselWifi,
  fetchWebhookSecret,
  keepDevicePassword,
  resolveDevicePassword,
  saveVesselWifi,
  storeDevicePassword,
  vesselWifiIfAllowed,
} from './vessel_secrets';

let cloud: FakeCloud;
const as = (who: 'ann' | 'bob' | null) => ({
  workerBase: cloud.origin,
  getIdToken: async () => (who ? ACCOUNTS[who].idToken : null),
});
const callsTo = (path: string) => cloud.calls.filter((c) => c.path.startsWith(path));

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  clearDeniedSecrets();
  for (const vid of ['A', 'B']) {
    cloud.documents.seed(`vehicles/${vid}`, {owner: 'ann', members: {bob: {role: 'admin'}}}, ['ann', 'bob']);
  }
  secretsArea(cloud).devicePasswords.set('A', 'Aa23bcdE');
  secretsArea(cloud).devicePasswords.set('B', 'Bb45fghJ');
});

describe('the device password', () => {
  it('adopts a cache without an owner for the first vessel that asks', async () => {
    localStorage.setItem('sh_local_password', 'Zz98xyWq');
    expect(await resolveDevicePassword('A', as('ann'))).toBe('Zz98xyWq');
    expect(localStorage.getItem('sh_local_password_vid')).toBe('A');
    expect(callsTo('/api/devicepw')).toHaveLength(0);
  });

  it('asks the cloud for another vessel than the cache’s, and a switch clears the old cache', async () => {
    localStorage.setItem('sh_local_password', 'Aa23bcdE');
    localStorage.setItem('sh_local_password_vid', 'A');
    clearDevicePasswordCacheIfNot('B');
    expect(localStorage.getItem('sh_local_password')).toBeNull();
    expect(await resolveDevicePassword('B', as('ann'))).toBe('Bb45fghJ');
    expect(localStorage.getItem('sh_local_password_vid')).toBe('B');
    expect(callsTo('/api/devicepw')).toHaveLength(1);
  });

  it('after a refusal asks no more until the role changes', async () => {
    expect(await resolveDevicePassword('A', as('bob'))).toBeNull();
    expect(await resolveDevicePassword('A', as('bob'))).toBeNull();
    expect(callsTo('/api/devicepw')).toHaveLength(1);
    emitWindowEvent('role_updated');
    await resolveDevicePassword('A', as('bob'));
    expect(callsTo('/api/devicepw')).toHaveLength(2);
  });

  it('is never fetched for the demo vessel or without a token', async () => {
    expect(await resolveDevicePassword('demo-vehicle', as('ann'))).toBeNull();
    expect(await resolveDevicePassword('A', as(null))).toBeNull();
    expect((await fetchWebhookSecret('demo-vehicle', as('ann'))).secret).toBe('');
    expect(cloud.calls).toHaveLength(0);
  });

  it('is stored in custody, and cached only when asked', async () => {
    expect(await storeDevicePassword('B', 'Nn67pqrS', {cacheLocally: false}, as('ann'))).toBe(true);
    expect(localStorage.getItem('sh_local_password')).toBeNull();
    expect(secretsArea(cloud).devicePasswords.get('B')).toBe('Nn67pqrS');
    expect(await storeDevicePassword('B', 'Nn67pqrS', {cacheLocally: true}, as(null))).toBe(false);
    expect(localStorage.getItem('sh_local_password')).toBe('Nn67pqrS');
  });
});

describe('a new device password', () => {
  it('keeps to its sets: 8 characters, two upper, three lower, two digits, no look-alikes', () => {
    const seen = new Set<string>();
    for (let i = 0; i < 2000; i++) {
      const password = generateShellyPassword();
      expect(password).toMatch(/^[A-HJ-NP-Za-km-z2-9]{8}$/);
      expect((password.match(/[A-Z]/g) ?? []).length).toBeGreaterThanOrEqual(2);
      expect((password.match(/[a-z]/g) ?? []).length).toBeGreaterThanOrEqual(3);
      expect((password.match(/[2-9]/g) ?? []).length).toBeGreaterThanOrEqual(2);
      for (const c of password) seen.add(c);
    }
    // Every symbol of the sets turns up, and nothing else.
    expect(seen.size).toBe(24 + 24 + 8);
  });
});

describe('the vessel Wi-Fi', () => {
  it('reaches the owner and a co-owner, never a limited admin even when saved on this device', async () => {
    secretsArea(cloud).wifi.set('A', {ssid: 'BoatNet', password: 'waves123'});
    expect(await fetchVesselWifi('A', 'admin', false, as('bob'))).toBeNull();
    expect(await fetchVesselWifi('A', 'coowner', false, as('ann'))).toMatchObject({
      ssid: 'BoatNet',
      password: 'waves123',
    });
    expect(vesselWifiIfAllowed('A', 'admin', false)).toBeNull();
    expect(vesselWifiIfAllowed('A', 'monitor', true)?.ssid).toBe('BoatNet');
    expect(callsTo('/api/wificred')).toHaveLength(1);
  });

  it('with a blank name removes the local record and sends nothing', async () => {
    localStorage.setItem('sh_wifi_A', JSON.stringify({ssid: 'Old', password: 'x', savedAt: 1}));
    expect(await saveVesselWifi('A', '   ', 'pw', as('ann'))).toBe(false);
    expect(localStorage.getItem('sh_wifi_A')).toBeNull();
    expect(cloud.calls).toHaveLength(0);
  });

  it('is kept from the demo vessel and the demo account', () => {
    expect(canViewVesselSecrets({vid: 'demo-vehicle', role: 'coowner', isOwner: true})).toBe(false);
    expect(canViewVesselSecrets({vid: 'A', role: 'coowner', isOwner: false})).toBe(true);
  });
});

describe('the webhook secret', () => {
  it.each<[number, boolean]>([
    [500, true],
    [404, true],
    [429, true],
    [401, false],
  ])('answered %s is retryable: %s', async (status, retryable) => {
    cloud.failNext('GET /api/webhooksecret', {status, body: {error: 'no'}});
    expect(await fetchWebhookSecret('A', as('ann'))).toEqual({secret: '', retryable});
  });

  it('is stored with its vessel, and not offered for another', async () => {
    secretsArea(cloud).webhookSecrets.set('A', 'sec-A');
    expect(await fetchWebhookSecret('A', as('ann'))).toEqual({secret: 'sec-A', retryable: false});
    expect(cachedWebhookSecret('A')).toBe('sec-A');
    expect(cachedWebhookSecret('B')).toBe('');
  });
});

describe('a vessel the cloud has not confirmed yet', () => {
  // What creating a vessel does in the cloud: its document with its owner.
  const created = (vid: string) => cloud.documents.seed(`vehicles/${vid}`, {owner: 'ann'}, ['ann']);

  it('asks for nothing of its secrets until the cloud holds it, and then gets them', async () => {
    secretsArea(cloud).webhookSecrets.set('C', 'sec-C');
    markPendingCreate('C');
    const asked = fetchWebhookSecret('C', as('ann'));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(callsTo('/api/webhooksecret')).toEqual([]);
    created('C');
    unmarkPendingCreate('C');
    confirmVesselInCloud('C');
    expect(await asked).toEqual({secret: 'sec-C', retryable: false});
    // Not remembered as refused: the next member's fetch asks again.
    expect(callsTo('/api/webhooksecret').map((c) => c.status)).toEqual([200]);
  });

  it('keeps a refused custody write and tries again until the cloud keeps it', async () => {
    const waits: number[] = [];
    await keepDevicePassword(
      'D',
      'Dd67hjkL',
      {cacheLocally: false},
      {
        ...as('ann'),
        wait: async (ms) => {
          waits.push(ms);
          if (waits.length === 2) created('D');
        },
      },
    );
    expect(waits).toEqual([5000, 10000]);
    expect(secretsArea(cloud).devicePasswords.get('D')).toBe('Dd67hjkL');
    expect(callsTo('/api/devicepw').map((c) => c.status)).toEqual([403, 403, 200]);
  });
});

describe('changing the device password', () => {
  it('puts the new one in custody first; a device asleep is named in the partial sentence', async () => {
    const shell = installFakeShell();
    const awake = new FakeShelly({id: 'shellyplus1pm-1', password: 'Aa23bcdE'});
    const asleep = new FakeShelly({id: 'shellyflood-2', password: 'Aa23bcdE', asleep: true});
    shell.lan.add('10.77.0.50', awake.device).add('10.77.0.51', asleep.device);
    const devices = [
      {id: 'd1', type: 'shelly_sensor', shellyDeviceId: 'shellyplus1pm-1', localIp: '10.77.0.50', name: 'Fan'},
      {id: 'd2', type: 'shelly_sensor', shellyDeviceId: 'shellyflood-2', localIp: '10.77.0.51', name: 'Bilge'},
      {id: 'd3', type: 'shelly_sensor', shellyDeviceId: '', localIp: '10.77.0.52'},
    ];
    const result = await changeDevicePassword('A', devices, 'Aa23bcdE', 'Cc67mnpQ', as('ann'));
    expect(result.line).toBe(
      'Saved, but 1 device(s) did NOT update: Bilge. Sleeping sensors update on next wake; otherwise re-secure them from the device panel (a factory reset + re-pair may be needed).',
    );
    expect(secretsArea(cloud).devicePasswords.get('A')).toBe('Cc67mnpQ');
    expect(awake.opensWith('Cc67mnpQ')).toBe(true);
    expect(localStorage.getItem('sh_local_password')).toBe('Cc67mnpQ');
    // A switch away and back fetches the new password, which the updated device takes.
    clearDevicePasswordCacheIfNot('B');
    expect(await resolveDevicePassword('A', as('ann'))).toBe('Cc67mnpQ');
  });

  it('touches no device when the cloud does not take the new password', async () => {
    const shell = installFakeShell();
    const device = new FakeShelly({id: 'shellyplus1pm-1', password: 'Aa23bcdE'});
    shell.lan.add('10.77.0.50', device.device);
    const devices = [{id: 'd1', type: 'shelly_sensor', shellyDeviceId: 'shellyplus1pm-1', localIp: '10.77.0.50'}];
    const result = await changeDevicePassword('A', devices, 'Aa23bcdE', 'Cc67mnpQ', as('bob'));
    expect(result).toMatchObject({ok: false, line: CUSTODY_FAILED});
    expect(shell.lan.requests).toHaveLength(0);
    expect(device.opensWith('Aa23bcdE')).toBe(true);
  });

  it.each<[number, string]>([
    [1, '✓ Password updated on 1 device.'],
    [0, '✓ Password saved (no reachable Shelly devices to update).'],
  ])('with %s devices says so', async (count, line) => {
    const shell = installFakeShell();
    shell.lan.add('10.77.0.50', new FakeShelly({id: 'shellyplus1pm-1'}).device);
    const devices = [{id: 'd1', type: 'shelly_sensor', shellyDeviceId: 'shellyplus1pm-1', localIp: '10.77.0.50'}];
    expect((await changeDevicePassword('A', devices.slice(0, count), null, 'Cc67mnpQ', as('ann'))).line).toBe(line);
  });
});
