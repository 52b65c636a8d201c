// Location shares: the windows a boat may share its position for, a share's end and time left, and
// the device's note of the latest end among the vessel's active shares ("lt_location_share_until"),
// which the position publisher reads.

import {emitSettingsUpdated} from '../../base/events';
import {asFiniteNumber, type JsonRecord} from '../../base/json';
import {localStore} from '../../base/storage';

const HOUR_MS = 3600_000;
const DAY_MS = 24 * HOUR_MS;

export interface ShareWindow {
  label: string;
  /** Null for "Until I turn it off". */
  ms: number | null;
}

export const SHARE_WINDOWS: readonly ShareWindow[] = [
  {label: '1 hour', ms: HOUR_MS},
  {label: '2 hours', ms: 2 * HOUR_MS},
  {label: '6 hours', ms: 6 * HOUR_MS},
  {label: '24 hours', ms: DAY_MS},
  {label: '2 days', ms: 2 * DAY_MS},
  {label: '1 week', ms: 7 * DAY_MS},
  {label: '1 month', ms: 30 * DAY_MS},
  {label: '3 months', ms: 90 * DAY_MS},
  {label: '1 year', ms: 365 * DAY_MS},
  {label: 'Until I turn it off', ms: null},
];
export const DEFAULT_SHARE_WINDOW = '24 hours';

/** The end of a share started now: null for until turned off, else clamped to 1 hour … 365 days. */
export function shareEnd(now: number, ms: number | null | undefined): number | null {
  if (ms === null) return null;
  const valid = typeof ms === 'number' && Number.isFinite(ms) && ms > 0;
  return now + (valid ? Math.min(365 * DAY_MS, Math.max(HOUR_MS, ms)) : DAY_MS);
}

export interface LocationShare {
  id: string;
  kind: 'public' | 'friend';
  startedAt: number;
  /** Null: until turned off. */
  expiresAt: number | null;
  createdBy: string;
  email: string;
  /** The public link's token; "" for a friend share. */
  token: string;
  /** The friend a friend share is for (its record id when the record names none). */
  friendUid: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const time = (value: unknown) => asFiniteNumber(value) ?? 0;

const SHARE_TOKEN = /^[a-z2-7]{32}$/;

export function readShare(id: string, data: JsonRecord): LocationShare {
  const token = text(data.token);
  const expiresAt = data.expiresAt === null || data.expiresAt === undefined ? null : time(data.expiresAt);
  return {
    id,
    kind: data.kind === 'public' ? 'public' : 'friend',
    startedAt: time(data.startedAt),
    expiresAt,
    createdBy: text(data.createdBy),
    email: text(data.email),
    token: SHARE_TOKEN.test(token) ? token : '',
    friendUid: text(data.friendUid) || id,
  };
}

export const isShareActive = (share: {expiresAt: number | null}, now: number) =>
  share.expiresAt === null || share.expiresAt > now;

/** "until you turn it off", "expired", "40 min left", "5 h left", "3 d left". */
export function shareTimeLeft(expiresAt: number | null, now: number): string {
  if (expiresAt === null) return 'until you turn it off';
  const left = expiresAt - now;
  if (left <= 0) return 'expired';
  if (left < HOUR_MS) return `${Math.round(left / 60_000)} min left`;
  if (left < 48 * HOUR_MS) return `${Math.round(left / HOUR_MS)} h left`;
  return `${Math.round(left / DAY_MS)} d left`;
}

export const SHARE_UNTIL_KEY = 'lt_location_share_until';
export const statusPagePublishesKey = (vid: string) => `lt_status_page_publishes_location:${vid}`;

/** "indefinite" when an active share has no end, else the latest end ahead, else null. */
export function shareUntil(shares: readonly {expiresAt: number | null}[], now: number): string | null {
  const active = shares.filter((s) => isShareActive(s, now));
  if (active.some((s) => s.expiresAt === null)) return 'indefinite';
  const ends = active.map((s) => s.expiresAt as number);
  return ends.length === 0 ? null : String(Math.max(...ends));
}

export function writeShareUntil(shares: readonly {expiresAt: number | null}[], now: number): void {
  const value = shareUntil(shares, now);
  if (value === localStore.text(SHARE_UNTIL_KEY)) return;
  if (value === null) localStore.remove(SHARE_UNTIL_KEY);
  else localStore.setText(SHARE_UNTIL_KEY, value);
  emitSettingsUpdated();
}

/** Whether the device's note says a share is in force now. */
export function locationShareActive(now: number): boolean {
  const value = localStore.text(SHARE_UNTIL_KEY);
  if (value === 'indefinite') return true;
  const end = Number(value);
  return value !== null && Number.isFinite(end) && end > now;
}

export const statusPagePublishes = (vid: string) => localStore.text(statusPagePublishesKey(vid)) === '1';

export function setStatusPagePublishes(vid: string, on: boolean): void {
  if (on === statusPagePublishes(vid)) return;
  if (on) localStore.setText(statusPagePublishesKey(vid), '1');
  else localStore.remove(statusPagePublishesKey(vid));
  emitSettingsUpdated();
}
