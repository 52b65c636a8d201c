// The underway trip on this device ("lt_underway") and its track ("lt_underway_track", the newest
// 5000 fixes, oldest first), and the current trip: an underway trip, else a voyage being recorded.
// Changes are announced with "trip_updated".

import {emitWindowEvent} from '../../base/events';
import {asList, asRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import type {TripPoint} from './motion';
import {readActiveVoyage} from './voyage_recording';

export const UNDERWAY_KEY = 'lt_underway';
export const UNDERWAY_TRACK_KEY = 'lt_underway_track';
export const TRIP_TRACK_LIMIT = 5000;
/** A fix this long before the trip began still belongs to it. */
export const TRIP_EARLY_MS = 60000;

export interface UnderwayTrip {
  vid: string;
  startedAt: number;
  name: string;
  voyageId: string | null;
}

export interface CurrentTrip extends UnderwayTrip {
  /** An underway trip rather than a voyage recorded on its own. */
  underway: boolean;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function readUnderwayTrip(): UnderwayTrip | null {
  const stored = asRecord(localStore.json(UNDERWAY_KEY));
  if (typeof stored.vid !== 'string' || !finite(stored.startedAt)) return null;
  return {
    vid: stored.vid,
    startedAt: stored.startedAt,
    name: typeof stored.name === 'string' ? stored.name : '',
    voyageId: typeof stored.voyageId === 'string' ? stored.voyageId : null,
  };
}

export function saveUnderwayTrip(trip: UnderwayTrip): void {
  localStore.setJson(UNDERWAY_KEY, trip);
  emitWindowEvent('trip_updated');
}

export function clearUnderwayTrip(): void {
  localStore.remove(UNDERWAY_KEY);
  localStore.remove(UNDERWAY_TRACK_KEY);
  emitWindowEvent('trip_updated');
}

export function currentTrip(): CurrentTrip | null {
  const trip = readUnderwayTrip();
  if (trip) return {...trip, underway: true};
  const voyage = readActiveVoyage();
  if (!voyage) return null;
  return {vid: voyage.vid, startedAt: voyage.startedAt, name: voyage.name, voyageId: voyage.id, underway: false};
}

const isPoint = (value: unknown): value is TripPoint =>
  Array.isArray(value) && value.length === 3 && value.every(finite);

export function readTripTrack(trip: {startedAt: number} | null): TripPoint[] {
  if (!trip) return [];
  const stored = asRecord(localStore.json(UNDERWAY_TRACK_KEY));
  if (stored.startedAt !== trip.startedAt) return [];
  return asList(stored.pts).filter(isPoint);
}

/** Adds a fix that is not too early and newer than the last; answers whether it was added. */
export function appendTripTrack(trip: {startedAt: number}, point: {ts: number; lat: number; lon: number}): boolean {
  if (point.ts < trip.startedAt - TRIP_EARLY_MS) return false;
  const pts = readTripTrack(trip);
  const last = pts[pts.length - 1];
  if (last && point.ts <= last[0]) return false;
  pts.push([point.ts, point.lat, point.lon]);
  localStore.setJson(UNDERWAY_TRACK_KEY, {startedAt: trip.startedAt, pts: pts.slice(-TRIP_TRACK_LIMIT)});
  return true;
}
