// When a hub or a device counts as not heard from: the device-local offline thresholds, in
// minutes, 6 hours unless set, at least 10 minutes for the hub and 6 hours for other devices.

import {localStore} from '../../base/storage';

const DEFAULT_MINS = 360;
const MAX_MINS = 10080;

function minutes(key: string, floor: number): number {
  const stored = Number(localStore.text(key));
  if (!Number.isFinite(stored) || stored <= 0) return DEFAULT_MINS;
  return Math.min(MAX_MINS, Math.max(floor, Math.round(stored)));
}

export const hubOfflineThresholdMs = () => minutes('sh_offline_hub_mins', 10) * 60000;
export const deviceOfflineThresholdMs = () => minutes('sh_offline_device_mins', 360) * 60000;

export const OUTAGE_RANGE_KEY = 'lt_outage_range';
export const OUTAGE_MIN_KEY = 'sh_outage_min_mins';
export const OUTAGE_RANGES = [
  {key: '24h', label: '24 h'},
  {key: '7d', label: '7 d'},
  {key: '30d', label: '30 d'},
] as const;
export type OutageRange = (typeof OUTAGE_RANGES)[number]['key'];

export function readOutageRange(): OutageRange {
  const stored = localStore.text(OUTAGE_RANGE_KEY);
  return OUTAGE_RANGES.find((r) => r.key === stored)?.key ?? '24h';
}

/** The short-outage threshold in minutes: 10 unless set, else 1 to 1440. */
export function shortOutageMinutes(): number {
  const stored = Number(localStore.text(OUTAGE_MIN_KEY));
  if (!Number.isFinite(stored) || stored <= 0) return 10;
  return Math.min(1440, Math.max(1, Math.round(stored)));
}
