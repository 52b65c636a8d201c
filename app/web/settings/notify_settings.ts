// The Notifications tab's stored values: the active vessel's destination list as the screens see
// it, the offline and outage timings, the snooze, and the consent e-mail a new e-mail destination
// is sent.

import {useEffect, useState} from 'react';

import {emitSettingsUpdated} from '../base/events';
import {isRecord} from '../base/json';
import {localStore} from '../base/storage';
import {useWindowEvent} from '../base/use_window_event';
import {type CloudCallOptions, cloudCall} from '../cloud/cloud_call';
import {NETWORK_ERROR, NOT_SIGNED_IN, requestFailed} from '../cloud/contact_verification';
import {ALL_CATEGORY_KEYS} from '../vessel/alert_categories';
import {currentStanding, isCoOwner} from '../vessel/roles';
import {
  ensureAccountPushEndpoint,
  type NotifyEndpoint,
  parseNotifyEndpoints,
  serializeNotifyEndpoints,
} from './notify_endpoints';

export const ENDPOINTS_KEY = 'sh_notify_endpoints';
export const OFFLINE_HUB_KEY = 'sh_offline_hub_mins';
export const OFFLINE_DEVICE_KEY = 'sh_offline_device_mins';
export const OUTAGE_MIN_KEY = 'sh_outage_min_mins';
export const SNOOZE_KEY = 'sh_alerts_snoozed_until';

const readList = () => parseNotifyEndpoints(localStore.text(ENDPOINTS_KEY));

/** Stores the list and tells the screens. */
export function persistNotifyEndpoints(list: readonly NotifyEndpoint[]): void {
  localStore.setText(ENDPOINTS_KEY, serializeNotifyEndpoints(list));
  emitSettingsUpdated();
}

/**
 * The active vessel's destinations. Once the member is known, their app-notification entry is
 * made: with every category for the owner and co-owners, with none for everyone else.
 */
export function useNotifyEndpoints(uid: string | null): {
  endpoints: NotifyEndpoint[];
  persist: (list: readonly NotifyEndpoint[]) => void;
} {
  const [endpoints, setEndpoints] = useState<NotifyEndpoint[]>(readList);
  useEffect(() => {
    if (!uid) return;
    const list = readList();
    const categories = isCoOwner(currentStanding()) ? ALL_CATEGORY_KEYS : [];
    const ensured = ensureAccountPushEndpoint(list, uid, 'This account', categories);
    if (ensured.length !== list.length) localStore.setText(ENDPOINTS_KEY, serializeNotifyEndpoints(ensured));
    setEndpoints(ensured);
  }, [uid]);
  useWindowEvent('settings_updated', () => {
    const fresh = readList();
    setEndpoints((shown) => (serializeNotifyEndpoints(shown) === serializeNotifyEndpoints(fresh) ? shown : fresh));
  });
  return {
    endpoints,
    persist: (list) => {
      setEndpoints([...list]);
      persistNotifyEndpoints(list);
    },
  };
}

export type OfflineKind = 'hub' | 'device';
export const OFFLINE_FLOORS: Readonly<Record<OfflineKind, number>> = {hub: 10, device: 360};
export const OFFLINE_DEFAULT_MINS = 360;
export const OUTAGE_DEFAULT_MINS = 10;

export const OFFLINE_MAX_MINS = 10080;
export const OUTAGE_MAX_MINS = 1440;

const storedNumber = (text: string | null) => (text === null || text.trim() === '' ? Number.NaN : Number(text));

/**
 * The minutes before an offline alert, as the offline judgement reads them: 360 when unset or not
 * a positive number, else the rounded value between the kind's floor and a week.
 */
export function readOfflineMinutes(kind: OfflineKind, text: string | null): number {
  const value = storedNumber(text);
  if (!Number.isFinite(value) || value <= 0) return OFFLINE_DEFAULT_MINS;
  return Math.min(OFFLINE_MAX_MINS, Math.max(OFFLINE_FLOORS[kind], Math.round(value)));
}

/** Internet outages shorter than this many minutes are shown greyed: 10 when unset, else 1 to 1440. */
export function readOutageMinutes(text: string | null): number {
  const value = storedNumber(text);
  if (!Number.isFinite(value) || value <= 0) return OUTAGE_DEFAULT_MINS;
  return Math.min(OUTAGE_MAX_MINS, Math.max(1, Math.round(value)));
}

/** The end of a snooze while it is still ahead; null otherwise. */
export function snoozedUntil(text: string | null, now: number): number | null {
  const value = storedNumber(text);
  return Number.isFinite(value) && value > now ? value : null;
}

export type ConsentAnswer = {ok: true; pending: boolean; confirmed: boolean} | {ok: false; error: string};

/** Asks the cloud to send a new e-mail destination its confirmation. */
export async function requestEmailConsent(
  vid: string,
  address: string,
  options: CloudCallOptions = {},
): Promise<ConsentAnswer> {
  const answer = await cloudCall(
    '/api/notify/request-consent',
    {method: 'POST', auth: 'member', body: {vid, address: address.trim().toLowerCase()}},
    options,
  );
  if (answer.kind === 'signed-out') return {ok: false, error: NOT_SIGNED_IN};
  if (answer.kind === 'no-answer') {
    const {reason} = answer;
    return {ok: false, error: reason instanceof Error && reason.message ? reason.message : NETWORK_ERROR};
  }
  let body: unknown = {};
  try {
    body = JSON.parse(answer.text);
  } catch {
    body = {};
  }
  const data = isRecord(body) ? body : {};
  if (answer.status < 200 || answer.status > 299) {
    return {ok: false, error: typeof data.error === 'string' ? data.error : requestFailed(answer.status)};
  }
  return {ok: true, pending: data.pending === true, confirmed: data.confirmed === true};
}
