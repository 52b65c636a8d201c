// The GL.iNet router's own Wi-Fi: its radios with their networks, and a change of one network
// (name, key, encryption, on, hidden) or of one radio (channel, power), each a call of its own.

import {asList} from '../../base/json';
import {numberOf, type RouterDriver, textOf} from './driver';
import {call, defined, LONG_MS, listIn, own, records} from './glinet_connection';

export const glinetWifi: Pick<RouterDriver, 'readWifi' | 'writeWifi'> = {
  async readWifi(connection) {
    const radios = records(listIn(await call(own(connection), 'wifi', 'get_config'), 'res'));
    return radios.map((radio) => {
      const networks = records(asList(radio.ifaces)).map((n) => ({
        ...defined({key: textOf(n.key), encryption: textOf(n.encryption)}),
        iface: textOf(n.name) ?? '',
        ssid: textOf(n.ssid) ?? '',
        enabled: n.enabled !== false,
        guest: n.guest === true,
        hidden: n.hidden === true,
      }));
      return {
        ...defined({band: textOf(radio.band), channel: numberOf(radio.channel), txpower: radio.txpower}),
        device: textOf(radio.device) ?? '',
        channels: asList(radio.channels)
          .map(numberOf)
          .filter((n) => n !== undefined),
        encryptions: asList(radio.encryptions).filter((e) => typeof e === 'string'),
        networks,
      };
    });
  },

  async writeWifi(connection, change) {
    const c = own(connection);
    const network = defined({
      iface_name: change.iface,
      ssid: change.ssid,
      key: change.key,
      encryption: change.encryption,
      enabled: change.enabled,
      hidden: change.hidden,
    });
    const radio = defined({device: change.device, channel: change.channel, txpower: change.txpower});
    if (change.iface !== undefined && Object.keys(network).length > 1) {
      await call(c, 'wifi', 'set_config', network, LONG_MS);
    }
    if (change.device !== undefined && Object.keys(radio).length > 1) {
      await call(c, 'wifi', 'set_config', radio, LONG_MS);
    }
  },
};
