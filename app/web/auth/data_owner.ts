// Whose data this device holds. When another account (or nobody) takes over, the previous
// account's keys go before anything of the new one shows; the device's own preferences stay.

import {DATA_OWNER_KEY, type KeyValueStore, localStore, removeAccountKeys, sessionStore} from '../base/storage';

/**
 * Applies the data-owner rule for the account now signed in (null: nobody). Answers true when it
 * wiped: an owner had been stored, or a key of an account was removed.
 */
export function applyDataOwner(uid: string | null, store: KeyValueStore = localStore): boolean {
  const stored = store.text(DATA_OWNER_KEY) || null;
  if (stored === (uid || null)) return false;
  const removed = removeAccountKeys(store);
  if (uid) store.setText(DATA_OWNER_KEY, uid);
  else store.remove(DATA_OWNER_KEY);
  return stored !== null || removed;
}

/** The hub member keys the hub-served copy keeps in the tab's session storage. */
export function removeSessionHubKeys(store: KeyValueStore = sessionStore): void {
  for (const key of store.keys()) if (key.startsWith('lt_hub_key_')) store.remove(key);
}
