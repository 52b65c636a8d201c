// Support staff's requests for temporary access to one of the user's hubs or stations, as the
// cloud lists them (malformed records are dropped), the durations the user may grant, and the
// activity list's wording.

import {isRecord, type JsonRecord} from '../../base/json';

export const SID = /^[A-Za-z0-9_-]{22}$/;

export interface SupportRequest {
  sid: string;
  deviceKind: 'station' | 'hub';
  deviceId: string;
  state: 'requested' | 'approved' | 'open';
  minutes: number;
  reason: string | null;
  consent: string | null;
  expiresAt: number | null;
  deviceName: string;
}

export interface SupportActivity {
  kind: string;
  at: number;
  text: string;
  probe?: string;
}

const optionalText = (value: unknown) => (typeof value === 'string' ? value : null);

export function readSupportRequest(value: unknown): SupportRequest | null {
  if (!isRecord(value)) return null;
  const {sid, deviceKind, deviceId, state, minutes} = value as JsonRecord;
  if (typeof sid !== 'string' || !SID.test(sid)) return null;
  if (deviceKind !== 'station' && deviceKind !== 'hub') return null;
  if (typeof deviceId !== 'string' || deviceId === '') return null;
  if (state !== 'requested' && state !== 'approved' && state !== 'open') return null;
  if (typeof minutes !== 'number' || !Number.isInteger(minutes) || minutes < 1 || minutes > 120) return null;
  const expiresAt = typeof value.expiresAt === 'number' && Number.isFinite(value.expiresAt) ? value.expiresAt : null;
  return {
    sid,
    deviceKind,
    deviceId,
    state,
    minutes,
    reason: optionalText(value.reason),
    consent: optionalText(value.consent),
    expiresAt,
    deviceName: typeof value.stationName === 'string' ? value.stationName.trim() : '',
  };
}

export function readSupportRequests(value: unknown): SupportRequest[] {
  return (Array.isArray(value) ? value : []).flatMap((item) => readSupportRequest(item) ?? []);
}

export function readSupportActivity(value: unknown): SupportActivity[] {
  const list = (Array.isArray(value) ? value : []).flatMap((item): SupportActivity[] => {
    if (!isRecord(item)) return [];
    if (typeof item.kind !== 'string' || item.kind === '') return [];
    if (typeof item.at !== 'number' || !Number.isFinite(item.at)) return [];
    if (typeof item.text !== 'string' || item.text === '') return [];
    return [
      {kind: item.kind, at: item.at, text: item.text, ...(typeof item.probe === 'string' ? {probe: item.probe} : {})},
    ];
  });
  return list.sort((a, b) => b.at - a.at).slice(0, 50);
}

export const stationName = (request: SupportRequest) => request.deviceName || 'your station';

/** The durations offered: 30, 60 and 120 that do not exceed the request, and the request's own. */
export function durationChoices(requested: number): number[] {
  return [...new Set([...[30, 60, 120].filter((m) => m <= requested), requested])].sort((a, b) => a - b);
}

export function durationLabel(minutes: number): string {
  if (minutes === 30) return '30 minutes';
  if (minutes === 60) return '1 hour';
  if (minutes === 120) return '2 hours';
  return `${minutes} minutes`;
}

/** The minutes an approval sends: the choice, cut to whole minutes 1 … the request's. */
export function approvedMinutes(chosen: number, requested: number): number {
  const whole = Number.isFinite(chosen) ? Math.round(chosen) : requested;
  return Math.min(requested, Math.max(1, whole));
}

export function requestTitle(request: SupportRequest): string {
  return request.state === 'requested' ? 'Support access requested' : 'Support access opened';
}

/** "{m} min", "{h} h" or "{d} d" since the activity. */
export function sinceText(elapsedMs: number): string {
  const m = Math.max(0, Math.round(elapsedMs / 60000));
  if (m < 60) return `${m} min`;
  const h = Math.round(m / 60);
  if (h < 48) return `${h} h`;
  return `${Math.round(h / 24)} d`;
}
