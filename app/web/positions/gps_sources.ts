// Which position sources this device is responsible for: the vessel's enabled source records and
// its routers that provide GPS, the primary first; which of them run here; and the primary choice.

import {localStore} from '../base/storage';
import {isNativeBuild} from '../platform/build_flags';
import {isDesktopShell} from '../platform/hosts';
import {routerVessel, type VesselDevice} from '../routers/vessel_access';

export const INSTALL_ID_KEY = 'ovi_install_id';
const ROUTER_GPS_VENDORS = ['glinet', 'peplink', 'cradlepoint'];

export const sourceKindOf = (source: VesselDevice): string =>
  typeof source.gpsSource === 'string' ? source.gpsSource : '';

const enabled = (device: VesselDevice) => device.enabled !== false;
const hubManaged = (device: VesselDevice) => device.netManagedBy === 'hub';

/** The enabled sources, then the routers that provide GPS (not hub-managed), the primary moved first. */
export function localGpsSources(devices: readonly VesselDevice[]): VesselDevice[] {
  const records = devices.filter(
    (device) => device.type === 'gps_source' && enabled(device) && sourceKindOf(device) !== 'phone',
  );
  const routers = devices
    .filter(
      (device) =>
        device.type === 'network_device' &&
        enabled(device) &&
        device.netProvidesGps === true &&
        ROUTER_GPS_VENDORS.includes(String(device.netVendor ?? '')) &&
        !hubManaged(device),
    )
    .map(
      (device): VesselDevice => ({
        id: device.id,
        type: 'gps_source',
        role: 'GPS',
        name: device.name ?? '',
        enabled: true,
        gpsSource: String(device.netVendor),
        gpsHost: device.netHost ?? '',
        gpsPort: device.netPort ?? null,
        gpsPollSec: device.netGpsPollSec ?? null,
      }),
    );
  const list = [...records, ...routers];
  const primary = list.findIndex((source) => source.gpsPrimary === true);
  if (primary > 0) list.unshift(...list.splice(primary, 1));
  return list;
}

/** Never a source the hub reads; this device's own; NMEA in the desktop app; others in the apps. */
export function runsOnThisDevice(source: VesselDevice): boolean {
  if (source.gpsViaHub === true) return false;
  const kind = sourceKindOf(source);
  if (kind === 'phone') {
    const mine = localStore.text(INSTALL_ID_KEY);
    return mine !== null && mine !== '' && source.gpsInstallId === mine;
  }
  if (kind === 'nmea') return isDesktopShell();
  return isNativeBuild;
}

/** The seconds between two reads of a source: at least 30, 120 unless set. */
export function pollSecondsOf(source: VesselDevice): number {
  const secs = Number(source.gpsPollSec);
  return Math.max(30, Number.isFinite(secs) && secs > 0 ? secs : 120);
}

/** What decides whether a running source must start again: everything but its name. */
export function sourceFingerprint(sources: readonly VesselDevice[]): string {
  return JSON.stringify(
    sources.map((s) => [
      s.id,
      sourceKindOf(s),
      s.gpsHost ?? '',
      s.gpsPort ?? '',
      s.gpsProtocol ?? '',
      s.gpsPollSec ?? '',
      s.gpsMode ?? '',
    ]),
  );
}

export const isGpsSource = (device: VesselDevice) => device.type === 'gps_source';

/** Makes this source the only primary among the vessel's position sources. */
export function makePrimaryGpsSource(id: string): void {
  const vessel = routerVessel();
  for (const device of vessel.devices()) {
    if (!isGpsSource(device)) continue;
    if (device.id === id && device.gpsPrimary !== true) vessel.updateDevice(device.id, {gpsPrimary: true});
    else if (device.id !== id && device.gpsPrimary === true) vessel.updateDevice(device.id, {gpsPrimary: undefined});
  }
}

/** The line offering the choice, when the vessel has more than one source. */
export const primaryChoiceText = (count: number) =>
  `This vessel has ${count} GPS sources. The primary is the one the position, anchor watch and event log lead with.`;
