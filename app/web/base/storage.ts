// The front end's working state in the web view's local and session storage. Values are text,
// structures JSON text. A value that cannot be parsed reads as its empty form; storage that
// throws (disabled, full, private mode) reads as absent and drops writes silently.

import {asList, asRecord, type JsonRecord, parseJson} from './json';

export class KeyValueStore {
  constructor(private readonly area: () => Storage) {}

  text(key: string): string | null {
    try {
      return this.area().getItem(key);
    } catch {
      return null;
    }
  }

  setText(key: string, value: string): void {
    try {
      this.area().setItem(key, value);
    } catch {
      // Dropped: a full or disabled storage must not break the screen that saves.
    }
  }

  /** Stores the text; false when the storage refused it (full, disabled), for callers that must know. */
  trySetText(key: string, value: string): boolean {
    try {
      this.area().setItem(key, value);
      return true;
    } catch {
      return false;
    }
  }

  /** False when reading `key` throws: the storage is there but may not be used. */
  canRead(key: string): boolean {
    try {
      this.area().getItem(key);
      return true;
    } catch {
      return false;
    }
  }

  remove(key: string): void {
    try {
      this.area().removeItem(key);
    } catch {
      // As for writes.
    }
  }

  /** The parsed value, or undefined when absent or unparsable. */
  json(key: string): unknown {
    return parseJson(this.text(key));
  }

  /** A stored list; an empty list when absent, unparsable or not a list. */
  list(key: string): unknown[] {
    return asList(this.json(key));
  }

  /** A stored object; an empty object when absent, unparsable or not an object. */
  record(key: string): JsonRecord {
    return asRecord(this.json(key));
  }

  setJson(key: string, value: unknown): void {
    let text: string;
    try {
      text = JSON.stringify(value);
    } catch {
      return;
    }
    this.setText(key, text);
  }

  keys(): string[] {
    try {
      const area = this.area();
      const keys: string[] = [];
      for (let i = 0; i < area.length; i++) {
        const key = area.key(i);
        if (key !== null) keys.push(key);
      }
      return keys;
    } catch {
      return [];
    }
  }
}

export const localStore = new KeyValueStore(() => window.localStorage);
export const sessionStore = new KeyValueStore(() => window.sessionStorage);

/** Device-level preferences that stay on this device when another account signs in. */
export const LOCAL_ONLY_KEYS: ReadonlySet<string> = new Set([
  'lt_notif_sync',
  'lt_unit',
  'lt_temp_unit',
  'lt_tz',
  'lt_is_cloud_polling',
  'lt_is_local_polling',
  'lt_alert_offline',
  'lt_notif_enabled',
  'lt_alarm_sound',
  'lt_alarm_vol',
  'lt_alarm_repeat',
  'lt_event_sim',
  'lt_unconfirmed_signup',
]);

/** The key that remembers whose data this device holds. */
export const DATA_OWNER_KEY = 'lt_data_owner_uid';

/** True for a key that belongs to the signed-in account and goes when the account changes. */
export function isAccountKey(key: string): boolean {
  return (key.startsWith('lt_') || key.startsWith('sh_')) && !LOCAL_ONLY_KEYS.has(key) && key !== DATA_OWNER_KEY;
}

/** Removes the previous account's data from this device; the device's preferences stay. Whether any went. */
export function removeAccountKeys(store: KeyValueStore = localStore): boolean {
  let removed = false;
  for (const key of store.keys()) {
    if (!isAccountKey(key)) continue;
    store.remove(key);
    removed = true;
  }
  return removed;
}
