// A screen's view of the user's standing on the active vessel, re-read when the vessel sync stores
// a new role ("role_updated") or the keys change, so a button enabled by `can` follows at once.

import {useSyncExternalStore} from 'react';

import {onWindowEvent} from '../base/events';
import {localStore} from '../base/storage';
import {IS_OWNER_KEY, MY_ROLE_KEY, type Role, readStoredRole} from './roles';

function subscribe(changed: () => void): () => void {
  const stops = [onWindowEvent('role_updated', changed), onWindowEvent('settings_updated', changed)];
  window.addEventListener('storage', changed);
  return () => {
    for (const stop of stops) stop();
    window.removeEventListener('storage', changed);
  };
}

const STANDINGS = new Map<string, {role: Role; isOwner: boolean}>();

// The same object for the same stored texts, so an unchanged standing renders nothing anew.
function read(): {role: Role; isOwner: boolean} {
  const role = readStoredRole(localStore.text(MY_ROLE_KEY));
  const isOwner = localStore.text(IS_OWNER_KEY) === '1';
  const key = `${role}|${isOwner}`;
  let standing = STANDINGS.get(key);
  if (!standing) {
    standing = {role, isOwner};
    STANDINGS.set(key, standing);
  }
  return standing;
}

export function useStanding(): {role: Role; isOwner: boolean} {
  return useSyncExternalStore(subscribe, read);
}
