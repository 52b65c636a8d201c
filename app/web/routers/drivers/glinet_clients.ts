// The devices on the GL.iNet router's networks: each with its link, its traffic in all and since it
// joined, how long it has been online, and blocking one from the internet.

import {defined, numberOf, type RouterDriver, recordsIn, textOf} from './driver';
import {call, own} from './glinet_connection';

/** The router's client types by number; any other is "unknown". */
const CLIENT_LINKS = ['2g', '5g', 'wired', 'guest2g', 'guest5g'] as const;

export const glinetClients: Pick<RouterDriver, 'readClients' | 'blockClient'> = {
  async readClients(connection) {
    const list = recordsIn(await call(own(connection), 'clients', 'get_list'), 'clients', 'list');
    return list.flatMap((entry) => {
      const mac = textOf(entry.mac);
      if (!mac) return [];
      const type = numberOf(entry.type);
      const txTotal = numberOf(entry.total_tx);
      const rxTotal = numberOf(entry.total_rx);
      const txInit = numberOf(entry.total_tx_init);
      const rxInit = numberOf(entry.total_rx_init);
      const online = numberOf(entry.online_time);
      const session = (total: number | undefined, init: number | undefined) =>
        total !== undefined && init !== undefined && total - init >= 0 ? total - init : undefined;
      return [
        {
          ...defined({
            ip: textOf(entry.ip),
            name: textOf(entry.name),
            txTotal,
            rxTotal,
            txSession: session(txTotal, txInit),
            rxSession: session(rxTotal, rxInit),
            since: online !== undefined && online > 0 ? online * 1000 : undefined,
          }),
          mac: mac.toLowerCase(),
          online: entry.online === true,
          link: type !== undefined && Number.isInteger(type) ? (CLIENT_LINKS[type] ?? 'unknown') : 'unknown',
          blocked: entry.blocked === true,
        },
      ];
    });
  },

  async blockClient(connection, mac, block) {
    await call(own(connection), 'clients', 'block_client', {mac: mac.toLowerCase(), block});
  },
};
