// Where the GL.iNet router's internet comes from: which WAN is up (cable, a joined Wi-Fi network,
// the modem), and the Wi-Fi network it joins as its uplink (the repeater): the scan, joining and
// leaving, the saved networks and when it may join one by itself.

import {asRecord} from '../../base/json';
import {
  defined,
  listIn,
  numberOf,
  type RouterDriver,
  recordsIn,
  textOf,
  type UplinkState,
  type WanStatus,
} from './driver';
import {call, LONG_MS, own, settled} from './glinet_connection';
import {modemInfo, modemStatusOf} from './glinet_modem';

const UPLINK_STATES: UplinkState[] = ['idle', 'connecting', 'connected', 'failed'];

function uplinkState(value: unknown): UplinkState {
  const n = numberOf(value);
  return n !== undefined && Number.isInteger(n) && n >= 0 && n < 4 ? (UPLINK_STATES[n] as UplinkState) : 'idle';
}

export const glinetUplink: Pick<
  RouterDriver,
  | 'readWan'
  | 'scanUplinks'
  | 'readUplink'
  | 'joinUplink'
  | 'disconnectUplink'
  | 'readSavedUplinks'
  | 'forgetUplink'
  | 'readUplinkPolicy'
  | 'writeUplinkPolicy'
> = {
  async readWan(connection) {
    const c = own(connection);
    const [cable, modem, repeater] = await Promise.all([
      settled(() => call(c, 'cable', 'get_status')),
      settled(async () => {
        await settled(() => modemInfo(c));
        return modemStatusOf(c);
      }),
      settled(() => call(c, 'repeater', 'get_status')),
    ]);
    const wired = asRecord(cable);
    if (numberOf(wired.mode) === 0 && numberOf(wired.status) === 1) {
      const ip = textOf(asRecord(wired.ipv4).ip);
      return ip ? {wan: 'wired', up: true, ip} : {wan: 'wired', up: true};
    }
    const station = asRecord(repeater);
    if (uplinkState(station.state) === 'connected') {
      const ip = textOf(asRecord(station.ipv4).ip);
      return ip ? {wan: 'repeater', up: true, ip} : {wan: 'repeater', up: true};
    }
    if (modem && numberOf(asRecord(modem.network).status) === 0) {
      const ip = textOf(asRecord(asRecord(modem.network).ipv4).ip);
      return ip ? {wan: 'lte', up: true, ip} : {wan: 'lte', up: true};
    }
    return {wan: 'none', up: false} satisfies WanStatus;
  },

  async scanUplinks(connection) {
    const c = own(connection);
    const scan = async () =>
      recordsIn(await call(c, 'repeater', 'scan', {all_band: true}, 25000), 'res', 'list').filter(
        (entry) => typeof entry.ssid === 'string' && entry.ssid !== '',
      );
    let found = await scan();
    if (found.length === 0) {
      // A radio that just switched bands reports nothing the first time.
      await new Promise((resolve) => setTimeout(resolve, 2500));
      found = await scan();
    }
    return found.map((entry) => {
      const band = textOf(entry.band);
      const encryption = asRecord(entry.encryption);
      return {
        ...defined({
          bssid: textOf(entry.bssid),
          signal: numberOf(entry.signal),
          channel: numberOf(entry.channel),
          encryption: textOf(encryption.description) ?? textOf(entry.encryption),
        }),
        ssid: entry.ssid as string,
        band: band === '2g' || band === '5g' ? band : '',
        secured: encryption.enabled === true,
        saved: entry.saved === true,
      };
    });
  },

  async readUplink(connection) {
    const status = asRecord(await call(own(connection), 'repeater', 'get_status'));
    const ipv4 = asRecord(status.ipv4);
    return {
      ...defined({
        ssid: textOf(status.ssid),
        band: textOf(status.band),
        signal: numberOf(status.signal),
        channel: numberOf(status.channel),
        ip: textOf(ipv4.ip),
        gateway: textOf(ipv4.gateway),
      }),
      state: uplinkState(status.state),
    };
  },

  async joinUplink(connection, join) {
    await call(
      own(connection),
      'repeater',
      'connect',
      defined({ssid: join.ssid, remember: join.remember !== false, key: join.key, bssid: join.bssid}),
      30000,
    );
  },

  async disconnectUplink(connection) {
    await call(own(connection), 'repeater', 'disconnect', {}, LONG_MS);
  },

  async readSavedUplinks(connection) {
    const list = listIn(await call(own(connection), 'repeater', 'get_saved_ap_list'), 'res', 'list');
    const ssids = list.map((entry) => (typeof entry === 'string' ? entry : textOf(asRecord(entry).ssid)));
    return [...new Set(ssids.filter((s): s is string => typeof s === 'string' && s !== ''))];
  },

  async forgetUplink(connection, ssid) {
    await call(own(connection), 'repeater', 'remove_saved_ap', {ssid});
  },

  async readUplinkPolicy(connection) {
    const config = asRecord(await call(own(connection), 'repeater', 'get_config'));
    const lockBand = textOf(config.lock_band);
    return lockBand ? {auto: config.auto !== false, lockBand} : {auto: config.auto !== false};
  },

  async writeUplinkPolicy(connection, policy) {
    await call(
      own(connection),
      'repeater',
      'set_config',
      defined({auto: policy.auto, lock_band: policy.lockBand || undefined}),
      LONG_MS,
    );
  },
};
