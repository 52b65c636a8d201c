// The GL.iNet router's own Wi-Fi: its radios with their networks, and a change of one network
// (name, key, encryption, on, hidden) or of one radio (channel, power), each a call of its own.

import {defined, type RouterDriver, recordsIn, wifiRadioOf} from './driver';
import {call, LONG_MS, own} from './glinet_connection';

export const glinetWifi: Pick<RouterDriver, 'readWifi' | 'writeWifi'> = {
  async readWifi(connection) {
    const radios = recordsIn(await call(own(connection), 'wifi', 'get_config'), 'res');
    return radios.map((radio) => wifiRadioOf(radio, recordsIn(radio.ifaces), 'name'));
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
