// What the frame decides on besides the view: whether a vessel is active, the community-only mode
// (`lt_social_member`), the event simulator switch, the Community tab's badge, and the critical
// update found at start. Local flags that cannot be read count as off.

import {useSyncExternalStore} from 'react';

import {emitSettingsUpdated, onWindowEvent} from '../base/events';
import {localStore} from '../base/storage';
import {useStored} from '../base/use_stored';
import {readActiveVehicleId, readVehiclesMap} from '../vessel/vessel_keys';
import type {UpdateRequirement} from './update_check';

export const SOCIAL_MEMBER_KEY = 'lt_social_member';
export const EVENT_SIM_KEY = 'lt_event_sim';

const isOne = (text: string | null) => text === '1';

/** The id of the active vessel when it is on this device's list; "" otherwise. */
function activeVessel(): string {
  const vid = readActiveVehicleId();
  return vid !== '' && vid in readVehiclesMap() ? vid : '';
}

function subscribeStorage(changed: () => void): () => void {
  const stop = onWindowEvent('settings_updated', changed);
  window.addEventListener('storage', changed);
  return () => {
    stop();
    window.removeEventListener('storage', changed);
  };
}

/** The active vessel's id, re-read whenever the keys change; "" for none. */
export const useActiveVessel = () => useSyncExternalStore(subscribeStorage, activeVessel);

export const useSocialMember = () => useStored(SOCIAL_MEMBER_KEY, isOne);
export const useEventSim = () => useStored(EVENT_SIM_KEY, isOne);

/** Ends the community-only mode: the key goes and the frame reads again. */
export function endSocialMember(): void {
  if (localStore.text(SOCIAL_MEMBER_KEY) === null) return;
  localStore.remove(SOCIAL_MEMBER_KEY);
  emitSettingsUpdated();
}

// ---- the Community tab's badge ----

let unread = 0;
const badgeListeners = new Set<() => void>();

/** Listens for the count the community's service announces; answers the function that stops. */
export function watchUnreadConversations(): () => void {
  unread = 0;
  return onWindowEvent('unread_conversations', (count) => {
    unread = Number.isInteger(count) && count > 0 ? count : 0;
    for (const listener of [...badgeListeners]) listener();
  });
}

function subscribeBadge(listener: () => void): () => void {
  badgeListeners.add(listener);
  return () => badgeListeners.delete(listener);
}

export const useUnreadConversations = () => useSyncExternalStore(subscribeBadge, () => unread);

// ---- the critical update ----

let requirement: UpdateRequirement | null = null;
const updateListeners = new Set<() => void>();

export function setUpdateRequirement(next: UpdateRequirement | null): void {
  requirement = next;
  for (const listener of [...updateListeners]) listener();
}

function subscribeUpdate(listener: () => void): () => void {
  updateListeners.add(listener);
  return () => updateListeners.delete(listener);
}

export const useUpdateRequirement = () => useSyncExternalStore(subscribeUpdate, () => requirement);
