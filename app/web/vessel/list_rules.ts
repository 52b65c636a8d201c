// How this device's vessels follow the cloud's list of the user's vessels: unknown ones join with
// their document and known ones take a new name, the vessel to start on once per sign-in, and the
// ones that leave. Pure rules over what the sync read; the sync reads and writes the storage.

import type {JsonRecord} from '../base/json';
import type {AccountDocument} from '../cloud/account_document';
import {VESSEL_NAME_KEY} from './config_keys';
import {isDemoVessel, type VehiclesMap} from './vessel_keys';

/** The cloud's vessels of the user by id, facilities left out. */
export type CloudVessels = ReadonlyMap<string, JsonRecord>;

/** The map with the cloud's vessels merged in, or null when nothing changed. Tombstoned ones stay out. */
export function mergedWithCloud(
  map: VehiclesMap,
  vessels: CloudVessels,
  tombstones: ReadonlySet<string>,
): VehiclesMap | null {
  const merged: VehiclesMap = {...map};
  let changed = false;
  for (const [vid, data] of vessels) {
    if (tombstones.has(vid)) continue;
    const known = merged[vid];
    if (!known) {
      merged[vid] = {id: vid, config: {...data}};
      changed = true;
    } else if (typeof data[VESSEL_NAME_KEY] === 'string' && known.config[VESSEL_NAME_KEY] !== data[VESSEL_NAME_KEY]) {
      merged[vid] = {...known, config: {...known.config, [VESSEL_NAME_KEY]: data[VESSEL_NAME_KEY]}};
      changed = true;
    }
  }
  return changed ? merged : null;
}

export interface StartInput {
  map: VehiclesMap;
  vessels: CloudVessels;
  tombstones: ReadonlySet<string>;
  active: string;
  account: Pick<AccountDocument, 'startupMode' | 'activeVehicleId'>;
  /** The active profile was made here and nobody filled it in. */
  freshLocalProfile: boolean;
}

/**
 * The vessel to start on: the account's default when it names one known here or in the cloud, else
 * the active one when the cloud lists it, else the cloud's first. Null: stay where we are. A fresh
 * profile made here that the cloud never saw goes with the switch.
 */
export function startChoice(input: StartInput): {vid: string; forget: string | null} | null {
  const {map, vessels, tombstones, active, account} = input;
  const wanted = account.activeVehicleId;
  let choice: string;
  if (account.startupMode === 'default' && wanted !== '' && (vessels.has(wanted) || wanted in map)) {
    choice = wanted;
  } else if (vessels.has(active)) {
    choice = active;
  } else {
    choice = [...vessels.keys()].find((vid) => !tombstones.has(vid)) ?? '';
  }
  if (choice === '' || choice === active || !(choice in map)) return null;
  const abandoned = active !== '' && !vessels.has(active) && !isDemoVessel(active) && input.freshLocalProfile;
  return {vid: choice, forget: abandoned ? active : null};
}

/** With the whole list: the vessels here the cloud no longer lists, never one being made or the demo. */
export function vesselsGone(
  local: readonly string[],
  vessels: CloudVessels,
  pending: ReadonlySet<string>,
  tombstones: ReadonlySet<string>,
): string[] {
  return local.filter((vid) => !isDemoVessel(vid) && !vessels.has(vid) && !pending.has(vid) && !tombstones.has(vid));
}
