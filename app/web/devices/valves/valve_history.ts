// A valve's water-usage history by hour and its event log, kept on this device and mirrored to the
// cloud one document per month: the old millilitre values migrated once, the cloud's months merged
// in on mount, and a roll-up of the last two months 10 s after the last change.

import {useCallback, useEffect, useRef, useState} from 'react';
import {EVENT_LOG_LIMIT, type EventLogEntry, eventLogKey} from '../../alarms/watch_alarms/event_log';
import {emitSettingsUpdated} from '../../base/events';
import {isRecord} from '../../base/json';
import {type KeyValueStore, localStore} from '../../base/storage';
import {cloudRead} from '../../cloud/cloud_read';
import {type CloudCallOptions, CloudWriteError, cloudWrite} from '../../cloud/cloud_write';
import {cloudSession} from '../../cloud/session';
import {isDemoVessel, readActiveVehicleId} from '../../vessel/vessel_keys';
import {DASHBOARD_INITIALIZED} from './texts';

export type UsageHistory = Record<string, number>;
export type ValveLogEntry = EventLogEntry;

export const usageKey = (id: string) => `lt_usage_history_${id}`;
export const usageScaleKey = (id: string) => `lt_usage_scale_l_${id}`;
export const SYNC_DELAY_MS = 10000;

/** The usage history in litres; values stored before the litre marker were millilitres. */
export function readUsageHistory(id: string, store: KeyValueStore = localStore): UsageHistory {
  const raw = store.record(usageKey(id));
  const history: UsageHistory = {};
  for (const [hour, value] of Object.entries(raw)) {
    if (typeof value === 'number' && Number.isFinite(value)) history[hour] = value;
  }
  if (store.text(usageScaleKey(id)) === null) {
    for (const hour of Object.keys(history)) history[hour] = (history[hour] ?? 0) / 1000;
    store.setJson(usageKey(id), history);
    store.setText(usageScaleKey(id), '1');
  }
  return history;
}

export function readValveLog(id: string, now: number, store: KeyValueStore = localStore): ValveLogEntry[] {
  const stored = store
    .list(eventLogKey(id))
    .filter((e): e is ValveLogEntry => isRecord(e) && typeof e.message === 'string' && typeof e.ts === 'number');
  if (stored.length > 0) return stored.slice(0, EVENT_LOG_LIMIT);
  const seeded: ValveLogEntry[] = [{ts: now, type: 'info', message: DASHBOARD_INITIALIZED}];
  store.setJson(eventLogKey(id), seeded);
  return seeded;
}

const monthOf = (ms: number) => new Date(ms).toISOString().slice(0, 7);

/** The previous and the current month (UTC) of `now`. */
export function lastTwoMonths(now: number): [string, string] {
  const date = new Date(now);
  const previous = new Date(Date.UTC(date.getUTCFullYear(), date.getUTCMonth() - 1, 1));
  return [monthOf(previous.getTime()), monthOf(now)];
}

export const historyDocId = (id: string, month: string) => `${id.replace(/\//g, '_')}_${month}`;

/** Merges a month's cloud document into the local history and log. */
export function mergeCloudMonth(
  usage: UsageHistory,
  logs: ValveLogEntry[],
  data: Record<string, unknown> | undefined,
): {usage: UsageHistory; logs: ValveLogEntry[]} {
  if (!data) return {usage, logs};
  const merged = {...usage};
  const litres = isRecord(data.usageL) ? data.usageL : {};
  const millilitres = isRecord(data.usage) ? data.usage : {};
  for (const hour of new Set([...Object.keys(litres), ...Object.keys(millilitres)])) {
    const a = typeof litres[hour] === 'number' ? (litres[hour] as number) : 0;
    const b = typeof millilitres[hour] === 'number' ? (millilitres[hour] as number) / 1000 : 0;
    merged[hour] = Math.max(merged[hour] ?? 0, a, b);
  }
  const added = [...logs];
  for (const [time, event] of Object.entries(isRecord(data.events) ? data.events : {})) {
    const ts = Number(time);
    if (!Number.isFinite(ts) || !isRecord(event) || typeof event.message !== 'string') continue;
    if (added.some((e) => e.ts === ts && e.message === event.message)) continue;
    const type = ['info', 'success', 'warning', 'danger'].includes(String(event.type)) ? event.type : 'info';
    added.push({ts, type: type as ValveLogEntry['type'], message: event.message});
  }
  added.sort((x, y) => y.ts - x.ts);
  return {usage: merged, logs: added.slice(0, EVENT_LOG_LIMIT)};
}

export async function loadValveHistory(vid: string, id: string, now: number, options: CloudCallOptions = {}) {
  return Promise.all(
    lastTwoMonths(now).map(async (month) => {
      try {
        return (await cloudRead.get(`vehicles/${vid}/history/${historyDocId(id, month)}`, options)).data();
      } catch {
        return undefined;
      }
    }),
  );
}

/** One roll-up per month, all at once; failures are left for the next change. */
export async function syncValveHistory(
  vid: string,
  id: string,
  usage: UsageHistory,
  events: readonly ValveLogEntry[],
  options: CloudCallOptions = {},
): Promise<void> {
  const months = new Map<string, {usageL: UsageHistory; events: Record<string, {type: string; message: string}>}>();
  const month = (key: string) => {
    let entry = months.get(key);
    if (!entry) {
      entry = {usageL: {}, events: {}};
      months.set(key, entry);
    }
    return entry;
  };
  for (const [hour, litres] of Object.entries(usage)) month(hour.slice(0, 7)).usageL[hour] = litres;
  for (const event of events) {
    if (Number.isFinite(event.ts))
      month(monthOf(event.ts)).events[String(event.ts)] = {type: event.type, message: event.message};
  }
  await Promise.all(
    [...months].map(([key, body]) =>
      cloudWrite('/api/history/rollup', {vid, deviceId: id, month: key, ...body}, {method: 'PUT'}, options).catch(
        () => {},
      ),
    ),
  );
}

export interface ResetResult {
  ok: boolean;
  cloudDocsDeleted: number;
  error?: string;
  code?: string;
}

export async function resetValveHistory(vid: string, id: string, options: CloudCallOptions = {}): Promise<ResetResult> {
  localStore.remove(usageKey(id));
  emitSettingsUpdated();
  if (!vid || !cloudSession().uid()) return {ok: true, cloudDocsDeleted: 0};
  try {
    const answer = await cloudWrite('/api/history/rollup/reset', {vid, deviceId: id}, {}, options);
    const deleted = isRecord(answer) && typeof answer.cloudDocsDeleted === 'number' ? answer.cloudDocsDeleted : 0;
    return {ok: true, cloudDocsDeleted: deleted};
  } catch (failure) {
    const error = failure instanceof Error ? failure.message : String(failure);
    return {ok: false, cloudDocsDeleted: 0, error, code: failure instanceof CloudWriteError ? failure.code : 'unknown'};
  }
}

const inMonths = (months: readonly string[]) => (key: string) => months.includes(key.slice(0, 7));

/** The history stores of one valve, their cloud copy loaded once per mount and synced after changes. */
export function useValveHistory(id: string, cloud: CloudCallOptions = {}) {
  const [usageHistory, setUsageHistory] = useState<UsageHistory>(() => readUsageHistory(id));
  const [logs, setLogs] = useState<ValveLogEntry[]>(() => readValveLog(id, Date.now()));
  const loaded = useRef(false);
  const changes = useRef(0);
  const cloudRef = useRef(cloud);
  cloudRef.current = cloud;

  useEffect(() => {
    localStore.setJson(usageKey(id), usageHistory);
  }, [id, usageHistory]);
  useEffect(() => {
    localStore.setJson(eventLogKey(id), logs);
  }, [id, logs]);

  useEffect(() => {
    const vid = readActiveVehicleId();
    if (loaded.current || !vid || !cloudSession().uid()) return;
    loaded.current = true;
    let live = true;
    void loadValveHistory(vid, id, Date.now(), cloudRef.current).then((months) => {
      if (!live) return;
      // Merged into what the page holds now: lines written while the read was out stay.
      setUsageHistory((usage) => months.reduce<UsageHistory>((u, data) => mergeCloudMonth(u, [], data).usage, usage));
      setLogs((log) => months.reduce<ValveLogEntry[]>((l, data) => mergeCloudMonth({}, l, data).logs, log));
    });
    return () => {
      live = false;
    };
  }, [id]);

  useEffect(() => {
    // The first render is what was loaded, not a change.
    if (changes.current++ === 0) return;
    const vid = readActiveVehicleId();
    if (!vid || isDemoVessel(vid) || !cloudSession().uid()) return;
    const timer = setTimeout(() => {
      const months = lastTwoMonths(Date.now());
      const keep = inMonths(months);
      const usage = Object.fromEntries(Object.entries(usageHistory).filter(([hour]) => keep(hour)));
      const events = logs.filter((e) => months.includes(monthOf(e.ts)));
      void syncValveHistory(vid, id, usage, events, cloudRef.current);
    }, SYNC_DELAY_MS);
    return () => clearTimeout(timer);
  }, [id, usageHistory, logs]);

  const addLog = useCallback((type: ValveLogEntry['type'], message: string) => {
    setLogs((previous) => [{ts: Date.now(), type, message}, ...previous].slice(0, EVENT_LOG_LIMIT));
  }, []);

  return {usageHistory, setUsageHistory, logs, addLog};
}
