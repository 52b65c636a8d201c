// One view over every event log of a vessel: all their lines as one newest-first list, and the
// devices that need attention, for the dashboard and the Alerts screen. Pure functions.

import {asText, isRecord} from '../../base/json';
import {type EventLogEntry, readEventLog, watchLogId} from './event_log';
import {WATCH_ALARM_LABELS, WATCH_LOG_NAME} from './texts';
import type {WatchAlarm} from './watch_alarms';

export interface SummaryDevice {
  id: string;
  name: string;
}

export interface AlertEvent extends EventLogEntry {
  deviceId: string;
  deviceName: string;
}

export interface AlertIssue {
  deviceId: string;
  deviceName: string;
  message: string;
  type: EventLogEntry['type'];
  /** Null for a live item. */
  ts: number | null;
  /** It comes from a device's live state rather than its log. */
  live: boolean;
}

/** A device in trouble right now, as a watcher of its live state reports it. */
export interface LiveItem {
  deviceId: string;
  deviceName: string;
  message: string;
}

export const EVENT_LIMIT = 200;
export const ISSUE_WINDOW_MS = 24 * 60 * 60 * 1000;

const nonEmpty = (value: unknown) => {
  const text = asText(value)?.trim();
  return text ? text : null;
};

/** The vessel's devices as {id, name} (the name, else the id), and its watch log. */
export function summaryDevices(devices: readonly unknown[], vesselId: string): SummaryDevice[] {
  const listed = devices.flatMap((device) => {
    if (!isRecord(device)) return [];
    const id = nonEmpty(device.id);
    if (id === null) return [];
    return [{id, name: nonEmpty(device.name) ?? nonEmpty(device.label) ?? nonEmpty(device.displayName) ?? id}];
  });
  return [...listed, {id: watchLogId(vesselId), name: WATCH_LOG_NAME}];
}

/** Every line of the logs with a finite time, newest first, at most 200. */
export function collectEvents(
  devices: readonly SummaryDevice[],
  readLog: (id: string) => readonly EventLogEntry[] = readEventLog,
): AlertEvent[] {
  const events = devices.flatMap((device) =>
    readLog(device.id)
      .filter((entry) => typeof entry.ts === 'number' && Number.isFinite(entry.ts))
      .map((entry) => ({...entry, deviceId: device.id, deviceName: device.name})),
  );
  return events.sort((a, b) => b.ts - a.ts).slice(0, EVENT_LIMIT);
}

/**
 * The devices whose newest line of the window is a danger or a warning. A device whose newest
 * line says it recovered has no issue, however bad its older lines were.
 */
export function recentIssues(
  events: readonly AlertEvent[],
  now: number,
  windowMs: number = ISSUE_WINDOW_MS,
): AlertIssue[] {
  const judged = new Set<string>();
  const issues: AlertIssue[] = [];
  for (const event of [...events].sort((a, b) => b.ts - a.ts)) {
    if (now - event.ts > windowMs || judged.has(event.deviceId)) continue;
    judged.add(event.deviceId);
    if (event.type === 'danger' || event.type === 'warning') {
      const {deviceId, deviceName, message, type, ts} = event;
      issues.push({deviceId, deviceName, message, type, ts, live: false});
    }
  }
  return issues;
}

/**
 * The anchor and Away Mode watches' alarms going on now (silenced or not: the vessel is still out
 * of its ring), as live items of the vessel's watch; a valve's lost link is its own tile's.
 */
export function watchAlarmItems(vesselId: string, alarms: readonly WatchAlarm[]): LiveItem[] {
  return alarms
    .filter((alarm) => alarm.kind !== 'offline')
    .map((alarm) => ({
      deviceId: watchLogId(vesselId),
      deviceName: WATCH_LOG_NAME,
      message: `${WATCH_ALARM_LABELS[alarm.kind].label}: ${alarm.message}`,
    }));
}

/** The live items first, then the issues of devices that have none. */
export function mergeIssues(liveItems: readonly LiveItem[], issues: readonly AlertIssue[]): AlertIssue[] {
  const live = liveItems.map(
    ({deviceId, deviceName, message}): AlertIssue => ({
      deviceId,
      deviceName,
      message,
      type: 'danger',
      ts: null,
      live: true,
    }),
  );
  const withLive = new Set(liveItems.map((item) => item.deviceId));
  return [...live, ...issues.filter((issue) => !withLive.has(issue.deviceId))];
}
