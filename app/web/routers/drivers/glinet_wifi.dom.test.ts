// The GL.iNet router's own Wi-Fi against the fake router: its radios and networks as the panel
// reads them, and a change sent as one call for the network and one for the radio.

import {describe, expect, it} from 'vitest';

import {login, router, setUpGlinetRouter} from '../../testing/routers/glinet_router';
import {glinetDriver} from './glinet';

setUpGlinetRouter();

describe('the Wi-Fi', () => {
  it('reads each radio with its channels, encryptions and networks', async () => {
    router.modules.set('wifi.get_config', () => ({
      res: [
        {
          device: 'radio1',
          band: '5g',
          channel: '36',
          txpower: 'max',
          channels: [36, '40', 'auto'],
          encryptions: ['psk2', 7],
          ifaces: [
            {name: 'wlan1', ssid: 'Saltwhistler', key: 'sea-key-1', encryption: 'psk2'},
            {name: 'wlan11', ssid: 'Guests', enabled: false, guest: true, hidden: true},
          ],
        },
        {},
      ],
    }));
    expect(await glinetDriver.readWifi?.(await login())).toEqual([
      {
        band: '5g',
        channel: 36,
        txpower: 'max',
        device: 'radio1',
        channels: [36, 40],
        encryptions: ['psk2'],
        networks: [
          {
            key: 'sea-key-1',
            encryption: 'psk2',
            iface: 'wlan1',
            ssid: 'Saltwhistler',
            enabled: true,
            guest: false,
            hidden: false,
          },
          {iface: 'wlan11', ssid: 'Guests', enabled: false, guest: true, hidden: true},
        ],
      },
      {device: '', channels: [], encryptions: [], networks: []},
    ]);
  });

  it.each([
    [
      {iface: 'wlan1', ssid: 'Saltwhistler 2', device: 'radio1', channel: 44},
      [
        {iface_name: 'wlan1', ssid: 'Saltwhistler 2'},
        {device: 'radio1', channel: 44},
      ],
    ],
    [{iface: 'wlan1', hidden: true}, [{iface_name: 'wlan1', hidden: true}]],
    [{device: 'radio1', txpower: 20}, [{device: 'radio1', txpower: 20}]],
    [{iface: 'wlan1', device: 'radio1'}, []],
  ])('sends the change %j as %j', async (change, calls) => {
    router.modules.set('wifi.set_config', () => ({}));
    await glinetDriver.writeWifi?.(await login(), change);
    expect(router.callsOf('wifi.set_config').map((c) => c.params)).toEqual(calls);
  });
});
