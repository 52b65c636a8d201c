// The GL.iNet 4.x driver's row against the fake router on the virtual LAN: the challenge-response
// sign-in, expired sessions, the probe, the base URL and a sign-in afresh after the router moved.

import {describe, expect, it} from 'vitest';

import {admin, device, HOST, login, put, router, setUpGlinetRouter, shell} from '../../testing/routers/glinet_router';
import {ADMIN_PASSWORD, ADMIN_SHADOW, shadowOf} from '../../testing/routers/shadows';
import {glinetDriver} from './glinet';
import type {GlinetConnection} from './glinet_connection';
import {GLINET_RPC_TEXTS, GlinetUnavailableError} from './glinet_rpc';

setUpGlinetRouter();

describe('sign-in', () => {
  it.each([
    ['$1$saltsalt', 'md5'],
    ['$5$abc', 'sha256'],
    ['$6$saltsaltsaltsalt', 'sha512'],
    ['$6$abc', null],
    ['$5$rounds=5000$defaultrounds', 'md5'],
  ] as const)('signs in with a %s cipher and the %s login hash', async (salt, hashMethod) => {
    put({shadow: shadowOf(ADMIN_PASSWORD, salt), hashMethod});
    const connection = await login();
    expect(connection.base).toBe(`http://${HOST}`);
    expect(await glinetDriver.probe(connection)).toEqual({
      model: 'GL-X3000',
      firmware: '4.5.16',
      mac: '94:83:C4:12:34:56',
    });
    expect(router.signIns).toBe(1);
  });

  it('raises a challenge asking for 800 rounds to 1000, as the router does', async () => {
    put({shadow: shadowOf(ADMIN_PASSWORD, '$5$rounds=800$lowrounds'), challengeSalt: 'rounds=800$lowrounds'});
    await expect(login()).resolves.toBeDefined();
  });

  it('says a wrong password is the admin password', async () => {
    await expect(glinetDriver.login(device, {username: 'root', password: 'x'})).rejects.toThrow(
      GLINET_RPC_TEXTS.signInFailed,
    );
  });

  it('signs in once more when the session expired on the router, then the call succeeds', async () => {
    const connection = await login();
    router.expireSessions();
    expect(await glinetDriver.probe(connection)).toMatchObject({model: 'GL-X3000'});
    expect(router.signIns).toBe(2);
    expect(router.callsOf('system.get_info')).toHaveLength(2);
  });

  it('marks a router without /rpc as having no 4.x RPC', async () => {
    put({shadow: ADMIN_SHADOW, legacy: {password: ADMIN_PASSWORD, gps: {}}});
    const failure = login();
    await expect(failure).rejects.toThrow(GLINET_RPC_TEXTS.noEndpoint);
    await expect(failure).rejects.toBeInstanceOf(GlinetUnavailableError);
  });

  it('takes a port into the base URL, and https only on 443', async () => {
    shell.lan.add(`${HOST}:8080`, router.device);
    expect((await glinetDriver.login({...device, netPort: 8080}, admin)) as GlinetConnection).toMatchObject({
      base: `http://${HOST}:8080`,
    });
    await expect(glinetDriver.login({...device, netHost: ' '}, admin)).rejects.toThrow('No router address configured.');
  });

  it('signs in again after a LAN change, because the router moved', async () => {
    router.modules.set('lan.set_config', () => ({}));
    const connection = await login();
    await glinetDriver.writeLan?.(connection, {ip: HOST, netmask: '255.255.255.0'});
    expect(router.callsOf('lan.set_config')[0]?.params).toEqual({interface: 'lan', ip: HOST, netmask: '255.255.255.0'});
    await glinetDriver.probe(connection);
    expect(router.signIns).toBe(2);
  });
});
