// The devices on the GL.iNet router's networks, against the fake router.

import {describe, expect, it} from 'vitest';

import {login, router, setUpGlinetRouter} from '../../testing/routers/glinet_router';
import {glinetDriver} from './glinet';

setUpGlinetRouter();

describe('the connected devices', () => {
  it('reads clients with their links, sessions and online time', async () => {
    router.modules.set('clients.get_list', () => ({
      clients: [
        {
          mac: 'AA:BB:CC:00:11:22',
          ip: '192.168.8.20',
          name: 'chartplotter',
          online: true,
          type: 2,
          total_tx: 500,
          total_rx: 900,
          total_tx_init: 100,
          total_rx_init: 1000,
          online_time: 60,
        },
        {mac: 'aa:bb:cc:00:11:33', type: 7, online: false, blocked: true},
      ],
    }));
    expect(await glinetDriver.readClients?.(await login())).toEqual([
      {
        mac: 'aa:bb:cc:00:11:22',
        ip: '192.168.8.20',
        name: 'chartplotter',
        online: true,
        link: 'wired',
        blocked: false,
        txTotal: 500,
        rxTotal: 900,
        txSession: 400,
        since: 60000,
      },
      {mac: 'aa:bb:cc:00:11:33', online: false, link: 'unknown', blocked: true},
    ]);
  });
});
