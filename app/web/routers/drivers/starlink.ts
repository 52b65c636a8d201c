// The Starlink entry: the dish is read by the vessel's hub, never by this app directly; the entry
// exists so that the registry can describe it and send it to the hub.

import {capabilities, type RouterDriver} from './driver';

export const STARLINK_BY_HUB = 'A Starlink is read by the vessel’s hub, never by this app directly.';

export const starlinkDriver: RouterDriver = {
  meta: {
    vendor: 'starlink',
    label: 'Starlink',
    icon: '🛰️',
    blurb: 'A Starlink dish, read by the vessel’s hub — obstructions, outages, speed and its GPS.',
    defaultPort: 9200,
    needsCreds: false,
    transport: 'hub',
  },
  caps: capabilities(['gps', 'wanStatus', 'reboot']),
  login: async () => {
    throw new Error(STARLINK_BY_HUB);
  },
  probe: async () => {
    throw new Error(STARLINK_BY_HUB);
  },
};
