// The GL.iNet driver for routers on 4.x firmware: its row of the drivers' table. Every operation is
// one JSON-RPC call of the router's own modules (glinet_rpc.ts) over the signed-in connection
// (glinet_connection.ts), read into the shared driver records; the operations live by role: the
// modem with its GPS, the LAN, the Wi-Fi, the internet source, the connected devices and upkeep.

import {asRecord} from '../../base/json';
import {
  CAPABILITIES,
  capabilities,
  type DriverDevice,
  defined,
  portOf,
  type RouterCredentials,
  type RouterDriver,
  textOf,
} from './driver';
import {glinetClients} from './glinet_clients';
import {call, type GlinetConnection, own} from './glinet_connection';
import {glinetLan} from './glinet_lan';
import {glinetModem} from './glinet_modem';
import {glinetBaseUrl, glinetSession} from './glinet_rpc';
import {glinetUpkeep} from './glinet_upkeep';
import {glinetUplink} from './glinet_uplink';
import {glinetWifi} from './glinet_wifi';

export const GLINET_TEXTS = {
  noProbe: 'Router responded, but its model/firmware could not be read.',
} as const;

export const glinetDriver: RouterDriver = {
  meta: {
    vendor: 'glinet',
    label: 'GL.iNet router',
    icon: '📶',
    blurb: 'GL.iNet Spitz-class cellular routers (GL-X3000 / XE3000 / X750V2), managed on your LAN.',
    defaultPort: 80,
    needsCreds: true,
    transport: 'lan',
  },
  // The one driver that can do everything a router may.
  caps: capabilities(CAPABILITIES),

  async login(device: DriverDevice, credentials: RouterCredentials): Promise<GlinetConnection> {
    const base = glinetBaseUrl(device.netHost, portOf(device));
    await glinetSession(base, credentials.password);
    return {vendor: 'glinet', base, password: credentials.password};
  },

  async probe(connection) {
    const info = asRecord(await call(own(connection), 'system', 'get_info'));
    const hostname = textOf(asRecord(info.board_info).hostname);
    const model = hostname || textOf(info.model)?.toUpperCase();
    const firmware = textOf(info.firmware_version);
    const mac = textOf(info.mac);
    if (!model && !firmware && !mac) throw new Error(GLINET_TEXTS.noProbe);
    return defined({model: model || undefined, firmware, mac});
  },

  ...glinetModem,
  ...glinetUplink,
  ...glinetLan,
  ...glinetWifi,
  ...glinetClients,
  ...glinetUpkeep,
};
