// The armed anchor watch: the anchor point, the alarm ring and an optional warning ring inside it,
// kept in the vessel's synced configuration under "lt_anchor_watch" (the empty text when not
// armed). Every write clamps the rings and announces the change.

import type {VesselLocation} from '../../base/events';
import {asFiniteNumber, asRecord, parseJson} from '../../base/json';
import {localStore} from '../../base/storage';
import {setVesselValue} from '../../vessel/config_keys';
import {forgetKeyWriter, type KeyWriter, keyWriter} from '../../vessel/key_writers';
import {readActiveVehicleId} from '../../vessel/vessel_keys';

export const ANCHOR_WATCH_KEY = 'lt_anchor_watch' as const;
export const DEFAULT_RADIUS_M = 30;
export const MIN_RADIUS_M = 10;
export const MAX_RADIUS_M = 500;
/** The warning ring stays at least this far inside the alarm ring. */
export const WARN_GAP_M = 5;

export interface AnchorConfig {
  lat: number;
  lon: number;
  radiusM: number;
  warnRadiusM?: number;
  armedTs: number;
  src: string;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export const isValidPoint = (lat: unknown, lon: unknown): boolean =>
  finite(lat) && finite(lon) && Math.abs(lat) <= 90 && Math.abs(lon) <= 180;

export function clampRadius(value: unknown): number {
  if (!finite(value)) return DEFAULT_RADIUS_M;
  return Math.min(MAX_RADIUS_M, Math.max(MIN_RADIUS_M, Math.round(value)));
}

/** The warning ring a given alarm ring allows, or undefined when it allows none. */
export function clampWarnRadius(value: unknown, radiusM: number): number | undefined {
  if (!finite(value) || value <= 0 || radiusM - WARN_GAP_M < MIN_RADIUS_M) return undefined;
  return Math.min(radiusM - WARN_GAP_M, Math.max(MIN_RADIUS_M, Math.round(value)));
}

/** A record as stored, clamped; null when it has no valid anchor point. */
export function anchorConfigOf(value: unknown): AnchorConfig | null {
  const record = asRecord(value);
  if (!isValidPoint(record.lat, record.lon)) return null;
  const radiusM = clampRadius(record.radiusM);
  const config: AnchorConfig = {
    lat: record.lat as number,
    lon: record.lon as number,
    radiusM,
    armedTs: asFiniteNumber(record.armedTs) ?? 0,
    src: typeof record.src === 'string' && record.src !== '' ? record.src : 'device',
  };
  const warnRadiusM = clampWarnRadius(record.warnRadiusM, radiusM);
  if (warnRadiusM !== undefined) config.warnRadiusM = warnRadiusM;
  return config;
}

export const parseAnchorConfig = (text: string | null): AnchorConfig | null => anchorConfigOf(parseJson(text));

export function readAnchorConfig(): AnchorConfig | null {
  return parseAnchorConfig(localStore.text(ANCHOR_WATCH_KEY));
}

/** Stores the watch, clamped, and announces it; a record without a valid point disarms. */
export function saveAnchorConfig(config: AnchorConfig): void {
  const clamped = anchorConfigOf(config);
  forgetKeyWriter(readActiveVehicleId(), ANCHOR_WATCH_KEY);
  setVesselValue(ANCHOR_WATCH_KEY, clamped ? JSON.stringify(clamped) : '');
}

export function disarmAnchor(): void {
  forgetKeyWriter(readActiveVehicleId(), ANCHOR_WATCH_KEY);
  setVesselValue(ANCHOR_WATCH_KEY, '');
}

/** Who turned the watch off from another device, and when; null when it was not, or this device acted since. */
export function disarmedElsewhere(): KeyWriter | null {
  const writer = keyWriter(readActiveVehicleId(), ANCHOR_WATCH_KEY);
  return writer?.cleared ? writer : null;
}

/** A position that moves with the vessel: neither a manual pin nor this device's own guess. */
export function isLivePosition(position: VesselLocation | null): position is VesselLocation {
  return position !== null && position.src !== 'manual' && position.src !== 'device';
}

/**
 * Names the armed watches for the hub's heartbeat: the anchor watch's and the security zone's
 * arming times added, as decimal text; "0" when nothing is armed.
 */
export function watchSignature(anchorArmedTs: number | null, zoneArmedTs: number | null): string {
  return String(Math.floor((anchorArmedTs ?? 0) + (zoneArmedTs ?? 0)));
}
