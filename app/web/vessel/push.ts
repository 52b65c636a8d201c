// Pushing the active vessel's local changes: the keys changed against the base, sent with that
// base so the cloud refuses them when someone changed the same keys first. Then the cloud's fresh
// document is merged in (its version wins a conflict), which moves the base forward, and the push
// is tried again, at most three times.

import type {JsonRecord} from '../base/json';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {applyCloudVehicleConfig} from './apply';
import {type VehicleKey, valueOrDefault} from './config_keys';
import {StaleBaseError, updateVehicleConfig} from './config_transaction';
import {noteKeyWriters} from './key_writers';
import {changedKeys, getLocalVehicleConfig, type PartialConfig} from './local_config';
import {ACTIVE_VESSEL_CHANGED} from './texts';
import {type ConfigBase, configRevOf, isDemoVessel, readActiveVehicleId, readBase, writeBase} from './vessel_keys';

export const MAX_PUSH_ATTEMPTS = 3;

export type PushStatus = 'no-base' | 'clean' | 'pushed' | 'gave-up';

export interface PushResult {
  status: PushStatus;
  /** The keys the cloud wrote. */
  written: VehicleKey[];
  /** The keys whose cloud version was kept over this device's while rebasing. */
  conflicts: VehicleKey[];
}

/** The keys this device would push for the active vessel (none without a base). */
export function localChanges(uid: string | null, vid: string = readActiveVehicleId()): VehicleKey[] {
  const base = readBase(vid);
  if (!base) return [];
  return changedKeys(base.values, getLocalVehicleConfig(uid, base));
}

function staleCheck(base: ConfigBase, keys: VehicleKey[], local: PartialConfig) {
  return (fresh: JsonRecord): PartialConfig => {
    const drifted = keys.filter((key) => valueOrDefault(key, fresh[key]) !== base.values[key]);
    if (configRevOf(fresh) !== base.rev || drifted.length > 0) {
      throw new StaleBaseError(fresh, configRevOf(fresh), drifted);
    }
    const patch: PartialConfig = {};
    for (const key of keys) patch[key] = local[key];
    return patch;
  };
}

/** Pushes the active vessel's changes; a failure other than a moved cloud is thrown. */
export async function pushVehicleConfig(uid: string | null, options: CloudCallOptions = {}): Promise<PushResult> {
  const vid = readActiveVehicleId();
  const conflicts: VehicleKey[] = [];
  if (vid === '' || isDemoVessel(vid)) return {status: 'clean', written: [], conflicts};
  for (let attempt = 0; attempt < MAX_PUSH_ATTEMPTS; attempt++) {
    const base = readBase(vid);
    if (!base) return {status: 'no-base', written: [], conflicts};
    const local = getLocalVehicleConfig(uid, base);
    const keys = changedKeys(base.values, local);
    if (keys.length === 0) return {status: 'clean', written: [], conflicts};
    try {
      const written = await updateVehicleConfig(vid, staleCheck(base, keys, local), options);
      if (readActiveVehicleId() !== vid) throw new Error(ACTIVE_VESSEL_CHANGED);
      const now = readBase(vid);
      // A base stored meanwhile (the cloud's document applied) is newer than what this push knew.
      if (!now || now.rev <= base.rev) {
        const pushed: PartialConfig = {};
        for (const key of keys) pushed[key] = local[key];
        writeBase(vid, {rev: written.changed.length > 0 ? written.rev : base.rev, values: {...base.values, ...pushed}});
      }
      return {status: 'pushed', written: written.changed, conflicts};
    } catch (reason) {
      if (!(reason instanceof StaleBaseError)) throw reason;
      if (readActiveVehicleId() !== vid) throw new Error(ACTIVE_VESSEL_CHANGED);
      const filled: JsonRecord = {...base.values, ...reason.fresh};
      noteKeyWriters(vid, filled, uid ?? '', Date.now());
      conflicts.push(...applyCloudVehicleConfig(filled, vid));
    }
  }
  return {status: 'gave-up', written: [], conflicts};
}
