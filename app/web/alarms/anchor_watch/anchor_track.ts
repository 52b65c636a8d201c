// The track of the vessel around its anchor since it was armed, on this device under
// "lt_anchor_track": the newest 2000 fixes, oldest first. A track of an earlier arming is empty.

import {asList, asRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import type {AnchorConfig} from './anchor_config';

export const ANCHOR_TRACK_KEY = 'lt_anchor_track';
export const ANCHOR_TRACK_LIMIT = 2000;

/** [lat, lon, ts]. */
export type TrackPoint = [number, number, number];

const isPoint = (value: unknown): value is TrackPoint =>
  Array.isArray(value) && value.length === 3 && value.every((n) => typeof n === 'number' && Number.isFinite(n));

export function readAnchorTrack(config: AnchorConfig | null): TrackPoint[] {
  if (!config) return [];
  const stored = asRecord(localStore.json(ANCHOR_TRACK_KEY));
  if (stored.armedTs !== config.armedTs) return [];
  return asList(stored.pts).filter(isPoint);
}

export function appendAnchorTrack(config: AnchorConfig, fix: {lat: number; lon: number; ts: number}): void {
  const pts = [...readAnchorTrack(config), [fix.lat, fix.lon, fix.ts] as TrackPoint].slice(-ANCHOR_TRACK_LIMIT);
  localStore.setJson(ANCHOR_TRACK_KEY, {armedTs: config.armedTs, pts});
}
