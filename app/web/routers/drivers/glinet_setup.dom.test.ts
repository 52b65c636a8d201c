// A new GL.iNet router's first-time setup against the fake router: asked without a session, what it
// says of itself, the setup's parameters with and without Wi-Fi, and the router's refusal.

import {describe, expect, it} from 'vitest';

import {HOST, router, setUpGlinetRouter} from '../../testing/routers/glinet_router';
import {glinetCheckInitialized, glinetFirstTimeSetup} from './glinet_setup';

setUpGlinetRouter();

const base = `http://${HOST}`;

describe('first-time setup', () => {
  it.each([
    [
      {initialized: false, model: 'x3000', firmware_version: '4.5.16'},
      {initialized: false, model: 'x3000', firmware: '4.5.16'},
    ],
    [{}, {initialized: true}],
  ])('reads %j as %j, without a session', async (answer, state) => {
    router.modules.set('ui.check_initialized', () => answer);
    expect(await glinetCheckInitialized(base)).toEqual(state);
    expect(router.callsOf('ui.check_initialized').map((c) => c.sid)).toEqual(['']);
    expect(router.signIns).toBe(0);
  });

  it.each([
    [[], {lang: 'auto', username: 'root', password: 'harbour lights'}],
    [['Sea Breeze'], {lang: 'auto', username: 'root', password: 'harbour lights', ssid: 'Sea Breeze'}],
    [
      ['Sea Breeze', 'wifi-pass-1'],
      {lang: 'auto', username: 'root', password: 'harbour lights', ssid: 'Sea Breeze', password_wifi: 'wifi-pass-1'},
    ],
    [['', 'wifi-pass-1'], {lang: 'auto', username: 'root', password: 'harbour lights'}],
  ] as const)('sets the router up with Wi-Fi %j', async (wifi, params) => {
    router.modules.set('ui.init', () => ({}));
    await glinetFirstTimeSetup(base, 'harbour lights', ...wifi);
    expect(router.callsOf('ui.init').map((c) => c.params)).toEqual([params]);
  });

  it.each([
    ['the router’s own sentence', () => ({err_code: -1, err_msg: 'Password too weak'}), 'Password too weak'],
    ['a router without the method', undefined, 'Method not found'],
  ])('passes on %s when the router refuses', async (_case, answer, sentence) => {
    if (answer) router.modules.set('ui.init', answer);
    await expect(glinetFirstTimeSetup(base, 'harbour lights')).rejects.toThrow(sentence);
  });
});
