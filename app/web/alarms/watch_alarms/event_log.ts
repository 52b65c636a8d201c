// The event log of each device and watch of a vessel: the newest 50 lines it wrote (alarms,
// recoveries, feed changes), newest first, in this device's storage under "lt_event_log_" and its
// id. Whatever cannot be read is an empty log; a line that cannot be stored is dropped.

import {localStore} from '../../base/storage';
import type {LogType} from '../engine/alarm_engine';

export interface EventLogEntry {
  /** Milliseconds since the epoch. */
  ts: number;
  type: LogType;
  message: string;
}

export const EVENT_LOG_LIMIT = 50;
export const eventLogKey = (id: string) => `lt_event_log_${id}`;

/** The log of the anchor and Away Mode watches of a vessel. */
export const watchLogId = (vesselId: string) => `watch-${vesselId}`;

const LOG_TYPES: readonly LogType[] = ['danger', 'warning', 'success', 'info'];

/** The log as stored, newest first; entries keep whatever `ts` they had, so readers judge it. */
export function readEventLog(id: string): EventLogEntry[] {
  return localStore.list(eventLogKey(id)).flatMap((item) => {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) return [];
    const {ts, type, message} = item as Record<string, unknown>;
    return [
      {
        ts: ts as number,
        type: LOG_TYPES.find((known) => known === type) ?? 'info',
        message: typeof message === 'string' ? message : '',
      },
    ];
  });
}

/** Puts the entry first and keeps the newest 50. */
export function appendEventLog(id: string, entry: EventLogEntry): void {
  localStore.setJson(eventLogKey(id), [entry, ...readEventLog(id)].slice(0, EVENT_LOG_LIMIT));
}
