// The vessel-moved watch (the security zone of Away Mode): a circle around where the vessel was
// left, in the vessel's synced configuration under "lt_security_zone" (the empty text when not
// armed), and the radius last used, remembered on this device for the next Away.

import {asFiniteNumber, asRecord, parseJson} from '../../base/json';
import {localStore} from '../../base/storage';
import {setVesselValue} from '../../vessel/config_keys';
import {isValidPoint} from '../anchor_watch/anchor_config';

export const SECURITY_ZONE_KEY = 'lt_security_zone';
export const LAST_ZONE_RADIUS_KEY = 'lt_zone_last_radius';
export const DEFAULT_ZONE_RADIUS_M = 100;

export interface ZoneConfig {
  lat: number;
  lon: number;
  radiusM: number;
  armedTs: number;
  src: string;
}

export function clampZoneRadius(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_ZONE_RADIUS_M;
  return Math.min(2000, Math.max(25, Math.round(value)));
}

export function zoneConfigOf(value: unknown): ZoneConfig | null {
  const record = asRecord(value);
  if (!isValidPoint(record.lat, record.lon)) return null;
  return {
    lat: record.lat as number,
    lon: record.lon as number,
    radiusM: clampZoneRadius(record.radiusM),
    armedTs: asFiniteNumber(record.armedTs) ?? 0,
    src: typeof record.src === 'string' && record.src !== '' ? record.src : 'manual',
  };
}

export const parseZoneConfig = (text: string | null): ZoneConfig | null => zoneConfigOf(parseJson(text));

export const readZoneConfig = (): ZoneConfig | null => parseZoneConfig(localStore.text(SECURITY_ZONE_KEY));

export function saveZoneConfig(config: ZoneConfig): void {
  const clamped = zoneConfigOf(config);
  setVesselValue(SECURITY_ZONE_KEY, clamped ? JSON.stringify(clamped) : '');
}

export function disarmZone(): void {
  setVesselValue(SECURITY_ZONE_KEY, '');
}

export function readLastZoneRadius(): number {
  const text = localStore.text(LAST_ZONE_RADIUS_KEY);
  return clampZoneRadius(text === null || text.trim() === '' ? Number.NaN : Number(text));
}

export function writeLastZoneRadius(radiusM: number): void {
  localStore.setText(LAST_ZONE_RADIUS_KEY, String(clampZoneRadius(radiusM)));
}
