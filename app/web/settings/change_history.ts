// The vessel's change history: the entries the cloud records for every settings write, read live,
// and the restore that puts the settings back to how they were before one change.
//
//   const stop = subscribeConfigHistory(vid, setEntries, () => setEntries([]));
//   await restoreConfig(vid, entry)   // a settings write of the entry's before-values

import {isRecord, type JsonRecord} from '../base/json';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {onFeedQuerySnapshot} from '../cloud/listeners';
import {LOCATION_KEY} from '../vessel/config_keys';
import {type ConfigWritten, updateVehicleConfig} from '../vessel/config_transaction';
import type {PartialConfig} from '../vessel/local_config';

export const HISTORY_LIMIT = 50;

/**
 * Keys whose values hold secrets or people's contact details: the cloud records them as changed
 * without values, and a restore never writes them, whatever an entry carries.
 */
export const VALUELESS_HISTORY_KEYS: ReadonlySet<string> = new Set(['sh_api_tokens', 'sh_notify_endpoints']);

export interface HistoryEntry {
  /** The document id. */
  id: string;
  rev: number;
  data: JsonRecord;
}

export function subscribeConfigHistory(
  vid: string,
  onEntries: (entries: HistoryEntry[]) => void,
  onError: (message: string) => void,
  limit = HISTORY_LIMIT,
): () => void {
  return onFeedQuerySnapshot(
    {collection: `vehicles/${vid}/configHistory`, orderBy: {field: 'rev', dir: 'desc'}, limit},
    (snapshot) => {
      const entries: HistoryEntry[] = [];
      for (const doc of snapshot.docs) {
        const data = doc.data();
        if (!data) continue;
        entries.push({id: doc.id, rev: typeof data.rev === 'number' ? data.rev : 0, data});
      }
      onEntries(entries);
    },
    (error) => {
      onEntries([]);
      onError(error.message);
    },
  );
}

/** The settings as they were before the entry's change: every text before-value but the location's. */
export function historyBeforeValues(entry: JsonRecord): PartialConfig {
  const patch: Record<string, string> = {};
  const changed = isRecord(entry.changed) ? entry.changed : {};
  for (const [key, change] of Object.entries(changed)) {
    if (key === LOCATION_KEY || VALUELESS_HISTORY_KEYS.has(key)) continue;
    if (isRecord(change) && typeof change.before === 'string') patch[key] = change.before;
  }
  return patch as PartialConfig;
}

/** Puts the settings back as they were before the entry; the restore is itself a new entry. */
export function restoreConfig(vid: string, entry: JsonRecord, options: CloudCallOptions = {}): Promise<ConfigWritten> {
  return updateVehicleConfig(vid, historyBeforeValues(entry), options);
}

/** An entry's time in milliseconds: a stored timestamp's, or the number itself; none otherwise. */
export function entryTime(at: unknown): number | null {
  if (typeof at === 'number') return Number.isFinite(at) ? at : null;
  if (!isRecord(at)) return null;
  if (typeof at.toMillis === 'function') {
    const ms = (at.toMillis as () => unknown)();
    return typeof ms === 'number' && Number.isFinite(ms) ? ms : null;
  }
  const seconds = typeof at.seconds === 'number' ? at.seconds : at._seconds;
  const nanos = typeof at.nanoseconds === 'number' ? at.nanoseconds : at._nanoseconds;
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return null;
  return seconds * 1000 + (typeof nanos === 'number' ? Math.floor(nanos / 1e6) : 0);
}
