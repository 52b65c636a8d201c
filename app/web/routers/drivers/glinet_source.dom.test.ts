// A GL.iNet router as a position source, against the fake router: the 4.x modem, and the 3.x road
// when the router has no 4.x RPC.

import {describe, expect, it} from 'vitest';

import {admin, HOST, put, router, setUpGlinetRouter, shell} from '../../testing/routers/glinet_router';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from '../../testing/routers/shadows';
import {LEGACY_TEXTS} from './glinet_legacy';
import {GLINET_RPC_TEXTS} from './glinet_rpc';
import {readGlinetGps} from './glinet_source';

setUpGlinetRouter();

describe('a GL.iNet position source', () => {
  const source = {host: HOST};

  it('reads the 4.x modem when the router has it', async () => {
    router.at.set('AT+QGPSLOC=2', '+QGPSLOC: 1,41.1,2.1,1.0');
    expect(await readGlinetGps(source, admin)).toEqual({lat: 41.1, lon: 2.1, acc: 5});
  });

  it('takes the 3.x road when /rpc answers 404', async () => {
    put({
      shadow: ADMIN_SHADOW,
      legacy: {password: ADMIN_PASSWORD, gps: {code: 0, result: {info: {lat: '41.5', lng: '2.25', accuracy: 8}}}},
    });
    expect(await readGlinetGps(source, admin)).toEqual({lat: 41.5, lon: 2.25, acc: 8});
    const paths = shell.lan.requests.map((r) => `${r.method} ${r.path}`);
    expect(paths).toEqual(['POST /rpc', 'POST /api/router/login', 'GET /api/router/gps/get?token=legacy-token-1']);
    expect(shell.lan.requests[1]?.body).toBe('pwd=goodlife');
  });

  it('reads without a token when the legacy sign-in fails, and says there is no fix', async () => {
    put({shadow: ADMIN_SHADOW, legacy: {password: 'other', gps: {}}});
    await expect(readGlinetGps(source, admin)).rejects.toThrow(LEGACY_TEXTS.noFix);
    expect(shell.lan.requests.at(-1)?.path).toBe('/api/router/gps/get');
  });

  it('does not take the 3.x road for a wrong password', async () => {
    await expect(readGlinetGps(source, {username: 'root', password: 'x'})).rejects.toThrow(
      GLINET_RPC_TEXTS.signInFailed,
    );
    expect(shell.lan.requests.some((r) => r.path.startsWith('/api/router'))).toBe(false);
  });
});
