// The Shelly RPC client against a fake Gen2 device on the virtual LAN: plain calls, the digest
// challenge in every form of the case file the hub's client is tested from too
// (common/testdata/shelly_challenges.json; checked by the device), the locked-device sentence,
// and the device operations.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';
import {installFakeShell} from '../../testing/fake_shell';
import {challengeOptions, FakeShelly, type ShellyChallengeCase} from '../../testing/fake_shelly';
import {
  AUTH_FAILED,
  bindRpc,
  checkFirmware,
  DEVICE_LOCKED,
  disableBluetooth,
  ensureVoltmeter,
  setDeviceAuth,
  setVoltageOffset,
  shellyRpc,
} from './shelly_rpc';

const HOST = '10.77.0.50';

function onLan(options: ConstructorParameters<typeof FakeShelly>[0]) {
  const shell = installFakeShell();
  const device = new FakeShelly(options);
  shell.lan.add(HOST, device.device);
  return {shell, device};
}

const rpcBodies = (shell: ReturnType<typeof installFakeShell>) =>
  shell.lan.requests.map((r) => JSON.parse(r.body) as Record<string, unknown>);

describe('a call', () => {
  it('to a device without authentication is one request and computes no digest', async () => {
    const {shell} = onLan({id: 'shellyplus1pm-1'});
    const info = (await shellyRpc(HOST, 'Shelly.GetDeviceInfo', {}, 'secret')) as Record<string, unknown>;
    expect(info.id).toBe('shellyplus1pm-1');
    expect(rpcBodies(shell)).toEqual([{id: 1, method: 'Shelly.GetDeviceInfo', params: {}}]);
    expect(shell.lan.requests[0]?.headers['Content-Type']).toBe('application/json');
  });

  it.each<['websocket' | 'header']>([['websocket'], ['header']])(
    'answers a challenge in the %s once, with the digest the device accepts',
    async (challenge) => {
      const {shell, device} = onLan({
        id: 'shellyflood-1',
        password: 'Kp7mQx2a',
        challenge,
        nonces: 'number',
        firstNonce: 1234,
      });
      const status = (await shellyRpc(HOST, 'Shelly.GetStatus', {}, 'Kp7mQx2a')) as Record<string, unknown>;
      expect(status.wifi).toEqual({sta_ip: '10.77.0.50', rssi: -55});
      const [first, second] = rpcBodies(shell);
      expect(first).toEqual({id: 1, method: 'Shelly.GetStatus', params: {}});
      expect(second?.id).toBe(2);
      expect(second?.auth).toMatchObject({
        realm: 'shellyflood-1',
        username: 'admin',
        nonce: 1234,
        algorithm: 'SHA-256',
      });
      const cnonce = Number((second?.auth as {cnonce?: number} | undefined)?.cnonce);
      expect(Number.isInteger(cnonce) && cnonce >= 0 && cnonce < 2 ** 32).toBe(true);
      expect(device.calls.map((c) => c.authenticated)).toEqual([false, true]);
      expect(shell.lan.requests).toHaveLength(2);
    },
  );

  const devices = (
    JSON.parse(
      readFileSync(resolve(import.meta.dirname, '../../../../common/testdata/shelly_challenges.json'), 'utf8'),
    ) as {devices: ShellyChallengeCase[]}
  ).devices;

  it.each(devices.map((d) => [d.name, d] as const))('opens to its password only: %s', async (_name, d) => {
    const {shell, device} = onLan({id: 'shellyflood-1', password: 'Kp7mQx2a', ...challengeOptions(d)});
    await expect(shellyRpc(HOST, 'Webhook.List', {}, 'Kp7mQx2a')).resolves.toEqual({hooks: [], rev: 1});
    expect(shell.lan.requests).toHaveLength(d.exchanges);
    const nonce = (rpcBodies(shell).at(-1)?.auth as {nonce?: unknown} | undefined)?.nonce;
    expect(typeof nonce).toBe(d.nonces === 'base64' ? 'string' : 'number');
    expect(device.calls.at(-1)).toMatchObject({method: 'Webhook.List', authenticated: true});
    await expect(shellyRpc(HOST, 'Webhook.List', {}, 'Wrong123')).rejects.toThrow(AUTH_FAILED);
    await expect(shellyRpc(HOST, 'Webhook.List')).rejects.toThrow(DEVICE_LOCKED);
    // The device's information is never protected.
    await expect(shellyRpc(HOST, 'Shelly.GetDeviceInfo')).resolves.toMatchObject({auth_en: true});
  });

  it('answers a stale challenge once more and no more', async () => {
    const shell = installFakeShell();
    const header = 'Digest qop="auth", realm="shellyflood-1", nonce="bm9uY2U=", algorithm=SHA-256, stale=true';
    shell.lan.add(HOST, () => ({status: 401, headers: {'WWW-Authenticate': header}, body: ''}));
    await expect(shellyRpc(HOST, 'Webhook.List', {}, 'Kp7mQx2a')).rejects.toThrow(AUTH_FAILED);
    const bodies = rpcBodies(shell);
    expect(bodies).toHaveLength(3);
    expect(bodies[0]?.auth).toBeUndefined();
    expect(bodies.slice(1).map((b) => (b.auth as {nonce?: unknown}).nonce)).toEqual(['bm9uY2U=', 'bm9uY2U=']);
  });

  it('to a locked device without a password says so and asks nothing more', async () => {
    const {shell} = onLan({id: 'shellyflood-1', password: 'Kp7mQx2a'});
    await expect(shellyRpc(HOST, 'Shelly.GetStatus')).rejects.toThrow(DEVICE_LOCKED);
    expect(shell.lan.requests).toHaveLength(1);
  });

  it('with the wrong password fails the retry', async () => {
    onLan({id: 'shellyflood-1', password: 'Kp7mQx2a'});
    await expect(shellyRpc(HOST, 'Shelly.GetStatus', {}, 'Wrong123')).rejects.toThrow(AUTH_FAILED);
  });

  it('passes on the device’s own error, and a transport failure as a sentence', async () => {
    onLan({id: 'shellyplus1pm-1'});
    await expect(shellyRpc(HOST, 'Nope.Method')).rejects.toThrow('No handler for Nope.Method');
    await expect(shellyRpc('10.77.0.99', 'Shelly.GetStatus')).rejects.toThrow('Couldn’t reach 10.77.0.99');
  });
});

describe('device operations', () => {
  it('locks the device with a new password that then opens it', async () => {
    const {device} = onLan({id: 'shellyflood-1', password: 'Old12345'});
    await setDeviceAuth(HOST, 'shellyflood-1', 'New23456', 'Old12345');
    expect(device.opensWith('New23456')).toBe(true);
    await expect(shellyRpc(HOST, 'Shelly.GetStatus', {}, 'New23456')).resolves.toBeTruthy();
  });

  it('writes a voltage offset as an expression, and clears it at zero', async () => {
    const {device} = onLan({id: 'shellyplusuni-1'});
    const rpc = bindRpc(HOST);
    await setVoltageOffset(rpc, 100, -0.15);
    expect(device.voltmeterConfig).toEqual({id: 100, config: {xvoltage: {expr: 'x + (-0.15)', unit: 'V'}}});
    await setVoltageOffset(rpc, 100, 0);
    expect(device.voltmeterConfig).toEqual({id: 100, config: {xvoltage: {expr: null, unit: null}}});
  });

  it('adds a missing voltmeter and reboots once; an existing one is used as it is', async () => {
    const {device} = onLan({id: 'shellyplusuni-1', app: 'PlusUni'});
    expect(await ensureVoltmeter(bindRpc(HOST))).toEqual({id: 100, rebooted: true});
    expect(device.methods()).toEqual([
      'Shelly.GetStatus',
      'SensorAddon.GetPeripherals',
      'SensorAddon.AddPeripheral',
      'Shelly.Reboot',
    ]);
    device.status = {'voltmeter:100': {voltage: 12.6}};
    expect(await ensureVoltmeter(bindRpc(HOST))).toEqual({id: 100, rebooted: false});
    expect(device.reboots).toBe(1);
  });

  it('turns Bluetooth off and reboots when the device asks for it; reads the firmware offer', async () => {
    const {device} = onLan({id: 'shellyplus1pm-1', ver: '1.4.4', stableVersion: '1.5.0'});
    await disableBluetooth(bindRpc(HOST));
    expect(device.bleEnabled).toBe(false);
    expect(device.reboots).toBe(1);
    expect(await checkFirmware(bindRpc(HOST))).toEqual({version: '1.4.4', updateVersion: '1.5.0'});
  });
});
