// The position sources of a router the hub drives: the router's GPS, read through the hub, one
// source per router, the vessel's primary when it is the first.

import {addDevice, getDevices} from '../vessel/vehicle_manager';

export const ROUTER_GPS_POLL_SECS = 120;

const gpsSourceKind = (vendor: string) => (vendor === 'peplink' || vendor === 'starlink' ? vendor : 'cradlepoint');
export const routerGpsSources = (routerId: string) =>
  getDevices().filter((d) => d.type === 'gps_source' && d.gpsRouterId === routerId);

export function addRouterGpsSource(
  gpsId: string,
  router: {id: string; name: string; vendor: string; host: string; port: number | null},
) {
  const first = !getDevices().some((d) => d.type === 'gps_source');
  addDevice({
    id: gpsId,
    type: 'gps_source',
    role: 'GPS',
    name: `${router.name} GPS`,
    gpsSource: gpsSourceKind(router.vendor),
    gpsHost: router.host,
    gpsPort: router.port,
    gpsPollSec: ROUTER_GPS_POLL_SECS,
    gpsMode: 'poll',
    gpsViaHub: true,
    gpsRouterId: router.id,
    gpsPrimary: first,
    enabled: true,
  });
}
