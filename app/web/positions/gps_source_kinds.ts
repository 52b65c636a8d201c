// The kinds of position source a vessel can have, as the add form offers them, and which of them
// the hub reads or can stream live.

import {isDesktopShell} from '../platform/hosts';

export interface GpsSourceKind {
  kind: string;
  label: string;
  transport: 'lan' | 'socket';
  needsHost: boolean;
  needsCredentials: boolean;
  defaultPort: number;
  blurb: string;
}

export const GPS_SOURCE_KINDS: readonly GpsSourceKind[] = [
  {
    kind: 'peplink',
    label: 'Peplink router GPS',
    transport: 'lan',
    needsHost: true,
    needsCredentials: true,
    defaultPort: 443,
    blurb: 'Peplink / Pepwave MAX routers, read from the local router API.',
  },
  {
    kind: 'cradlepoint',
    label: 'Cradlepoint router GPS',
    transport: 'lan',
    needsHost: true,
    needsCredentials: true,
    defaultPort: 443,
    blurb: 'Cradlepoint (Ericsson) NCOS routers, read from the local status API.',
  },
  {
    kind: 'starlink',
    label: 'Starlink GPS',
    transport: 'lan',
    needsHost: true,
    needsCredentials: false,
    defaultPort: 9200,
    blurb: 'A Starlink dish, read by the vessel’s hub.',
  },
  {
    kind: 'nmea',
    label: 'NMEA 0183 over TCP/UDP',
    transport: 'socket',
    needsHost: true,
    needsCredentials: false,
    defaultPort: 10110,
    blurb: 'Any chartplotter, AIS, gpsd or router that forwards NMEA sentences on the network.',
  },
];

const GLINET_KIND: GpsSourceKind = {
  kind: 'glinet',
  label: 'GL.iNet router GPS',
  transport: 'lan',
  needsHost: true,
  needsCredentials: true,
  defaultPort: 80,
  blurb: 'GL.iNet cellular router GPS, polled on your LAN.',
};

export function gpsSourceKind(kind: string): GpsSourceKind {
  return GPS_SOURCE_KINDS.find((k) => k.kind === kind) ?? {...GLINET_KIND, kind};
}

export const isHubReadGpsKind = (kind: string) => kind === 'cradlepoint' || kind === 'nmea';

export const isLiveGpsKind = (kind: string) => kind === 'phone' || (kind === 'nmea' && isDesktopShell());
