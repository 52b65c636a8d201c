// The GL.iNet router's own network against the fake router: its LAN and the list of its networks,
// the fixed addresses it hands out and its port forwards, read and written.

import {describe, expect, it} from 'vitest';

import {HOST, login, router, setUpGlinetRouter} from '../../testing/routers/glinet_router';
import {glinetDriver} from './glinet';
import {GLINET_LAN_TEXTS} from './glinet_lan';

setUpGlinetRouter();

const CONFIG_LIST = {
  config_list: [
    {name: 'guest', ip: '192.168.9.1', start: '100'},
    {name: 'lan', ip: HOST, netmask: '255.255.255.0', start: '100', end: '249'},
    {name: 'wwan'},
  ],
};

describe('the LAN', () => {
  it('reads the LAN, and every network that has an address', async () => {
    router.modules.set('lan.get_config_list', () => CONFIG_LIST);
    const connection = await login();
    expect(await glinetDriver.readLan?.(connection)).toEqual({
      ip: HOST,
      netmask: '255.255.255.0',
      dhcpStart: '100',
      dhcpEnd: '249',
    });
    expect(await glinetDriver.readLanList?.(connection)).toEqual([
      {iface: 'guest', ip: '192.168.9.1', netmask: '', dhcpStart: '100'},
      {iface: 'lan', ip: HOST, netmask: '255.255.255.0', dhcpStart: '100', dhcpEnd: '249'},
    ]);
  });

  it.each([
    [{config_list: [{name: 'guest', ip: '192.168.9.1', netmask: '255.255.255.0'}]}],
    [{config_list: [{name: 'lan', ip: HOST}]}],
    [{}],
  ])('says the LAN could not be read from %j', async (answer) => {
    router.modules.set('lan.get_config_list', () => answer);
    await expect(glinetDriver.readLan?.(await login())).rejects.toThrow(GLINET_LAN_TEXTS.noLan);
  });

  it('reads the fixed addresses in lower case, leaving out incomplete ones, and adds one', async () => {
    router.modules.set('lan.get_static_bind_list', () => ({
      static_bind_list: [
        {mac: 'AA:BB:CC:00:11:22', ip: '192.168.8.9', name: 'plotter'},
        {mac: 'aa:bb:cc:00:11:33'},
        {ip: '192.168.8.10'},
      ],
    }));
    router.modules.set('lan.add_static_bind', () => ({}));
    const connection = await login();
    expect(await glinetDriver.readReservations?.(connection)).toEqual([
      {mac: 'aa:bb:cc:00:11:22', ip: '192.168.8.9', name: 'plotter'},
    ]);
    await glinetDriver.addReservation?.(connection, {mac: 'AA:BB:CC:00:11:44', ip: '192.168.8.11'});
    expect(router.callsOf('lan.add_static_bind').map((c) => c.params)).toEqual([
      {mac: 'aa:bb:cc:00:11:44', ip: '192.168.8.11'},
    ]);
  });

  it('reads the port forwards, and adds one with the one port it was given on both sides', async () => {
    router.modules.set('firewall.get_port_forward_list', () => ({
      res: [
        {id: 'fw1', name: 'cam', proto: 'tcp', src_dport: 8080, dest_ip: '192.168.8.30', dest_port: '80'},
        {id: 'fw2', dest_ip: '192.168.8.31', enabled: false},
        {id: 'fw3', src_dport: '22'},
      ],
    }));
    router.modules.set('firewall.add_port_forward', () => ({}));
    const connection = await login();
    expect(await glinetDriver.readPortForwards?.(connection)).toEqual([
      {id: 'fw1', name: 'cam', proto: 'tcp', srcPort: '8080', destIp: '192.168.8.30', destPort: '80', enabled: true},
      {id: 'fw2', srcPort: '', destIp: '192.168.8.31', destPort: '', enabled: false},
    ]);
    await glinetDriver.addPortForward?.(connection, {
      srcPort: '2222',
      destIp: '192.168.8.30',
      destPort: '',
      enabled: true,
    });
    expect(router.callsOf('firewall.add_port_forward').map((c) => c.params)).toEqual([
      {
        src: 'wan',
        dest: 'lan',
        dest_ip: '192.168.8.30',
        dest_port: '2222',
        src_dport: '2222',
        enabled: true,
        name: '',
        proto: '',
      },
    ]);
  });
});
