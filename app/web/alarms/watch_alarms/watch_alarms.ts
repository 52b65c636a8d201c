// The alarms of the watches that are going on right now (anchor drag, the anchor warning ring, the
// vessel moved, a valve's radio link lost), one per kind, with their silencing. The registry lives
// in memory for the page's life; the mutes live in this device's storage: a time for a 15-minute
// mute, or the episode (one outage) that was silenced. Every change is announced with
// "watch_alarm_changed".

import {emitWindowEvent} from '../../base/events';
import {localStore} from '../../base/storage';

/** In display order. */
export const WATCH_ALARM_KINDS = ['anchor', 'anchor-warn', 'zone', 'offline'] as const;
export type WatchAlarmKind = (typeof WATCH_ALARM_KINDS)[number];

export interface WatchAlarm {
  kind: WatchAlarmKind;
  message: string;
  /** When this alarm was first set, in ms since the epoch. */
  since: number;
  /** Names one episode of the condition; such an alarm can be silenced until the episode ends. */
  episodeId?: number;
}

export const TIME_MUTE_MS = 15 * 60 * 1000;

export const muteKey = (kind: WatchAlarmKind) => `lt_watch_mute_${kind}`;
export const episodeMuteKey = (kind: WatchAlarmKind) => `lt_watch_mute_${kind}_ep`;

const alarms = new Map<WatchAlarmKind, WatchAlarm>();

const hasEpisode = (episodeId: number | undefined): episodeId is number =>
  typeof episodeId === 'number' && Number.isFinite(episodeId);

/** Sets the kind's alarm (keeping when it began while the episode is the same), or removes it with null. */
export function setWatchAlarm(
  kind: WatchAlarmKind,
  message: string | null,
  now: number = Date.now(),
  episodeId?: number,
): void {
  const present = alarms.get(kind);
  if (message === null) {
    if (!present) return;
    alarms.delete(kind);
    emitWindowEvent('watch_alarm_changed');
    return;
  }
  const episode = hasEpisode(episodeId) ? episodeId : undefined;
  if (present && present.message === message && present.episodeId === episode) return;
  const since = present && present.episodeId === episode ? present.since : now;
  alarms.set(kind, episode === undefined ? {kind, message, since} : {kind, message, since, episodeId: episode});
  emitWindowEvent('watch_alarm_changed');
}

export function activeWatchAlarms(): WatchAlarm[] {
  return WATCH_ALARM_KINDS.flatMap((kind) => {
    const alarm = alarms.get(kind);
    return alarm ? [{...alarm}] : [];
  });
}

function storedNumber(key: string): number | null {
  const text = localStore.text(key);
  if (text === null || text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** Silences the kind: until its present episode ends, or else for 15 minutes. */
export function silenceWatchAlarm(kind: WatchAlarmKind, now: number = Date.now()): void {
  const episode = alarms.get(kind)?.episodeId;
  if (hasEpisode(episode)) localStore.setText(episodeMuteKey(kind), String(episode));
  else localStore.setText(muteKey(kind), String(now + TIME_MUTE_MS));
  emitWindowEvent('watch_alarm_changed');
}

export function isWatchAlarmSilenced(kind: WatchAlarmKind, now: number = Date.now(), episodeId?: number): boolean {
  if (hasEpisode(episodeId) && storedNumber(episodeMuteKey(kind)) === episodeId) return true;
  return now < watchMuteUntil(kind);
}

/** Until when the kind is silenced by time; 0 when it is not. */
export function watchMuteUntil(kind: WatchAlarmKind): number {
  return storedNumber(muteKey(kind)) ?? 0;
}
