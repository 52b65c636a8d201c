// The features that asked this device to act as the vessel's position source (the anchor watch,
// Away Mode, an underway trip, a voyage), kept on this device under "lt_phone_gps" for one vessel.
// While one holds, the vessel gains this device as a pseudo position source.

import {emitSettingsUpdated} from '../../base/events';
import {asList, asRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';

export const LOCATION_HOLDERS_KEY = 'lt_phone_gps';
export const INSTALL_ID_KEY = 'ovi_install_id';

export type LocationHolder = 'anchor' | 'zone' | 'underway' | 'voyage';

/** How this device's own location is named in the desktop app. */
export const DEVICE_LOCATION_WORDING = "this device's location";

/** The holders recorded for the active vessel; none for another vessel's record. */
export function locationHolders(vid: string = readActiveVehicleId()): LocationHolder[] {
  const stored = asRecord(localStore.json(LOCATION_HOLDERS_KEY));
  if (!vid || stored.vid !== vid) return [];
  return asList(stored.holders).filter((holder): holder is LocationHolder => typeof holder === 'string');
}

export const hasLocationHolder = (feature: LocationHolder): boolean => locationHolders().includes(feature);

export function addLocationHolder(feature: LocationHolder): void {
  const vid = readActiveVehicleId();
  if (!vid) return;
  const holders = locationHolders(vid);
  if (!holders.includes(feature)) holders.push(feature);
  localStore.setJson(LOCATION_HOLDERS_KEY, {vid, holders});
  emitSettingsUpdated();
}

export function removeLocationHolder(feature: LocationHolder): void {
  const vid = readActiveVehicleId();
  const holders = locationHolders(vid);
  if (!holders.includes(feature)) return;
  const rest = holders.filter((holder) => holder !== feature);
  if (rest.length === 0) localStore.remove(LOCATION_HOLDERS_KEY);
  else localStore.setJson(LOCATION_HOLDERS_KEY, {vid, holders: rest});
  emitSettingsUpdated();
}

const INSTALL_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';

/** This install's id, "inst_" and 12 random characters, made once. */
export function installId(random: () => number = Math.random): string {
  const stored = localStore.text(INSTALL_ID_KEY);
  if (stored?.startsWith('inst_')) return stored;
  let id = 'inst_';
  for (let i = 0; i < 12; i++) id += INSTALL_ALPHABET[Math.floor(random() * INSTALL_ALPHABET.length)];
  localStore.setText(INSTALL_ID_KEY, id);
  return id;
}

/** The pseudo position source this device is while a holder is on. */
export function thisDeviceSource(): VesselDevice {
  const id = installId();
  return {
    id: `phone_${id}`,
    type: 'gps_source',
    role: 'GPS',
    name: 'This device',
    enabled: true,
    gpsSource: 'phone',
    gpsMode: 'listen',
    gpsInstallId: id,
  };
}
