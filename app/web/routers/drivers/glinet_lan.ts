// The GL.iNet router's own network: its LAN addresses (a change moves the router, so the next call
// signs in afresh), the mode it runs in, the fixed addresses it hands out and its port forwards.

import {asRecord} from '../../base/json';
import {defined, type LanEntry, type RouterDriver, recordsIn, textOf} from './driver';
import {call, LONG_MS, own} from './glinet_connection';
import {forgetGlinetSession} from './glinet_rpc';

export const GLINET_LAN_TEXTS = {
  noLan: 'Router reachable, but its LAN configuration could not be read.',
} as const;

export const glinetLan: Pick<
  RouterDriver,
  | 'readLan'
  | 'writeLan'
  | 'readLanList'
  | 'readNetMode'
  | 'readReservations'
  | 'addReservation'
  | 'removeReservation'
  | 'readPortForwards'
  | 'addPortForward'
  | 'removePortForward'
> = {
  async readLan(connection) {
    const list = recordsIn(await call(own(connection), 'lan', 'get_config_list'), 'config_list', 'list');
    const lan = list.find((entry) => entry.name === 'lan');
    const ip = textOf(lan?.ip);
    const netmask = textOf(lan?.netmask);
    if (!lan || ip === undefined || netmask === undefined) throw new Error(GLINET_LAN_TEXTS.noLan);
    return defined({ip, netmask, dhcpStart: textOf(lan.start), dhcpEnd: textOf(lan.end)}) as {
      ip: string;
      netmask: string;
    };
  },

  async writeLan(connection, lan) {
    const c = own(connection);
    await call(
      c,
      'lan',
      'set_config',
      defined({interface: 'lan', ip: lan.ip, netmask: lan.netmask, start: lan.dhcpStart, end: lan.dhcpEnd}),
      LONG_MS,
    );
    // The router moves: the next call signs in afresh.
    forgetGlinetSession(c.base);
  },

  async readLanList(connection) {
    const list = recordsIn(await call(own(connection), 'lan', 'get_config_list'), 'config_list', 'list');
    const entries: LanEntry[] = [];
    for (const entry of list) {
      const iface = textOf(entry.name);
      const ip = textOf(entry.ip);
      if (iface === undefined || ip === undefined) continue;
      entries.push(
        defined({
          iface,
          ip,
          netmask: textOf(entry.netmask) ?? '',
          dhcpStart: textOf(entry.start),
          dhcpEnd: textOf(entry.end),
        }) as unknown as LanEntry,
      );
    }
    return entries;
  },

  async readNetMode(connection) {
    return textOf(asRecord(await call(own(connection), 'netmode', 'get_mode')).mode) || 'unknown';
  },

  async readReservations(connection) {
    const list = recordsIn(await call(own(connection), 'lan', 'get_static_bind_list'), 'static_bind_list');
    return list.flatMap((entry) => {
      const mac = textOf(entry.mac);
      const ip = textOf(entry.ip);
      if (!mac || !ip) return [];
      return [defined({mac: mac.toLowerCase(), ip, name: textOf(entry.name)}) as {mac: string; ip: string}];
    });
  },

  async addReservation(connection, reservation) {
    await call(
      own(connection),
      'lan',
      'add_static_bind',
      defined({mac: reservation.mac.toLowerCase(), ip: reservation.ip, name: reservation.name}),
    );
  },

  async removeReservation(connection, mac) {
    await call(own(connection), 'lan', 'remove_static_bind', {mac});
  },

  async readPortForwards(connection) {
    const list = recordsIn(await call(own(connection), 'firewall', 'get_port_forward_list'), 'res', 'list');
    return list.flatMap((entry) => {
      const destIp = textOf(entry.dest_ip);
      if (destIp === undefined) return [];
      const text = (v: unknown) => (v === undefined || v === null ? '' : String(v));
      return [
        {
          ...defined({id: textOf(entry.id), name: textOf(entry.name), proto: textOf(entry.proto)}),
          srcPort: text(entry.src_dport),
          destIp,
          destPort: text(entry.dest_port),
          enabled: entry.enabled !== false,
        },
      ];
    });
  },

  async addPortForward(connection, forward) {
    await call(own(connection), 'firewall', 'add_port_forward', {
      src: 'wan',
      dest: 'lan',
      dest_ip: forward.destIp,
      dest_port: forward.destPort || forward.srcPort || '',
      src_dport: forward.srcPort || forward.destPort || '',
      enabled: forward.enabled,
      name: forward.name ?? '',
      proto: forward.proto ?? '',
    });
  },

  async removePortForward(connection, id) {
    await call(own(connection), 'firewall', 'remove_port_forward', {id});
  },
};
