// Changing a vessel's configuration in the cloud: read the fresh document, work out the patch,
// send only the keys that differ with the revision and the values they were changed from, and
// when the cloud answers that someone changed them first, start again from its fresh document.

import {APP_VERSION} from '../base/identity';
import {isRecord, type JsonRecord} from '../base/json';
import {memberToken} from '../cloud/cloud_call';
import {cloudRead} from '../cloud/cloud_read';
import {
  CLIENT_CODES,
  type CloudCallOptions,
  CloudWriteError,
  cloudWrite,
  MALFORMED_BODY_MESSAGE,
} from '../cloud/cloud_write';
import {isVehicleKey, type VehicleKey, valueOrDefault} from './config_keys';
import type {PartialConfig} from './local_config';
import {KEPT_CHANGING_IN_CLOUD, MUST_BE_LOGGED_IN, NOT_IN_CLOUD, REBASING} from './texts';
import {configRevOf} from './vessel_keys';

export const MAX_PASSES = 5;

export const vehiclePath = (vid: string) => `/api/vehicles/${encodeURIComponent(vid)}`;

export class VesselNotFoundError extends Error {
  override name = 'VesselNotFoundError';

  constructor() {
    super(NOT_IN_CLOUD);
  }
}

/** The cloud's document moved on from what the change was made against. */
export class StaleBaseError extends Error {
  override name = 'StaleBaseError';

  constructor(
    readonly fresh: JsonRecord,
    readonly rev: number,
    readonly drifted: string[] = [],
  ) {
    super(REBASING);
  }
}

export interface ConfigWritten {
  /** The document's revision after the change (unchanged when nothing was written). */
  rev: number;
  /** The keys the cloud changed; empty when nothing needed writing. */
  changed: VehicleKey[];
}

/** The changes, or a function of the fresh document that answers them (and may throw StaleBaseError). */
export type ConfigPatch = PartialConfig | ((fresh: JsonRecord) => PartialConfig);

function readAnswer(answer: unknown, path: string): {changed: string[]; rev: number} {
  if (
    isRecord(answer) &&
    Array.isArray(answer.changed) &&
    answer.changed.every((key) => typeof key === 'string') &&
    typeof answer.rev === 'number' &&
    Number.isInteger(answer.rev)
  ) {
    return {changed: answer.changed as string[], rev: answer.rev};
  }
  throw new CloudWriteError(CLIENT_CODES.malformedBody, 200, path, MALFORMED_BODY_MESSAGE);
}

async function signedIn(options: CloudCallOptions): Promise<void> {
  const token = await memberToken(options);
  if (!token) throw new Error(MUST_BE_LOGGED_IN);
}

/** Changes the vessel's configuration in the cloud, at most five passes. */
export async function updateVehicleConfig(
  vid: string,
  patch: ConfigPatch,
  options: CloudCallOptions = {},
): Promise<ConfigWritten> {
  await signedIn(options);
  const path = `${vehiclePath(vid)}/config`;
  let stale: StaleBaseError | null = null;
  for (let pass = 0; pass < MAX_PASSES; pass++) {
    const snapshot = await cloudRead.get(`vehicles/${vid}`, options);
    const fresh = snapshot.data();
    if (!fresh) throw new VesselNotFoundError();
    const rev = configRevOf(fresh);
    // A patch function throws StaleBaseError when the document is not the one it was made against.
    const wanted = typeof patch === 'function' ? patch(fresh) : patch;
    const changed: Record<string, string> = {};
    const base: Record<string, string> = {};
    for (const [key, value] of Object.entries(wanted)) {
      if (!isVehicleKey(key) || value === undefined) continue;
      const before = valueOrDefault(key, fresh[key]);
      if (String(value) === before) continue;
      changed[key] = String(value);
      base[key] = before;
    }
    if (Object.keys(changed).length === 0) return {rev, changed: []};
    try {
      const answer = readAnswer(
        await cloudWrite(path, {baseRev: rev, changed, base, appVersion: APP_VERSION}, {}, options),
        path,
      );
      if (answer.changed.length > 0) {
        return {rev: answer.rev, changed: answer.changed.filter(isVehicleKey)};
      }
    } catch (reason) {
      if (reason instanceof CloudWriteError && reason.code === 'conflict' && isRecord(reason.details.fresh)) {
        const {fresh: newer, rev: newRev, drifted} = reason.details;
        stale = new StaleBaseError(
          newer,
          typeof newRev === 'number' ? newRev : configRevOf(newer),
          Array.isArray(drifted) ? drifted.filter((key): key is string => typeof key === 'string') : [],
        );
        continue;
      }
      throw reason;
    }
  }
  throw stale ?? new Error(KEPT_CHANGING_IN_CLOUD);
}

/** Creates the vessel in the cloud with its values. */
export async function createVehicleConfig(
  vid: string,
  config: PartialConfig,
  options: CloudCallOptions = {},
): Promise<void> {
  await cloudWrite('/api/vehicles', {vid, config}, {}, options);
}
