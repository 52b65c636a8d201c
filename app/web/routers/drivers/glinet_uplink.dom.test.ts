// Where the GL.iNet router's internet comes from, against the fake router: the WAN that is up, and
// the scan for a Wi-Fi network to join.

import {describe, expect, it, vi} from 'vitest';

import {login, router, setUpGlinetRouter} from '../../testing/routers/glinet_router';
import {glinetDriver} from './glinet';

setUpGlinetRouter();

describe('the internet source', () => {
  it.each([
    [{mode: 0, status: 1, ipv4: {ip: '192.168.1.50'}}, {state: 2}, {wan: 'wired', up: true, ip: '192.168.1.50'}],
    [
      {mode: 0, status: 0},
      {state: 2, ipv4: {ip: '192.168.50.9'}},
      {wan: 'repeater', up: true, ip: '192.168.50.9'},
    ],
    [{mode: 0, status: 0}, {state: 1}, {wan: 'lte', up: true, ip: '10.64.1.2'}],
  ])('reads the WAN from cable %j and repeater %j', async (cable, repeater, wan) => {
    router.modules.set('cable.get_status', () => cable);
    router.modules.set('repeater.get_status', () => repeater);
    expect(await glinetDriver.readWan?.(await login())).toEqual(wan);
  });

  it('counts a failing module as none when reading the WAN', async () => {
    router.modules.delete('cable.get_status');
    router.modules.set('modem.get_status', () => ({modems: []}));
    expect(await glinetDriver.readWan?.(await login())).toEqual({wan: 'none', up: false});
  });

  it('scans again after 2.5 s when the first scan finds no network', async () => {
    let scans = 0;
    router.modules.set('repeater.scan', () => {
      scans++;
      return {res: scans === 1 ? [] : [{ssid: 'Marina-Guest', band: '5g', encryption: {enabled: true}, signal: -60}]};
    });
    const connection = await login();
    vi.useFakeTimers();
    const found = glinetDriver.scanUplinks?.(connection);
    await vi.advanceTimersByTimeAsync(2499);
    expect(scans).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await found).toEqual([{ssid: 'Marina-Guest', band: '5g', secured: true, saved: false, signal: -60}]);
    expect(scans).toBe(2);
  });
});
