// The Settings screen's working copy of the device-wide and vessel keys it edits, read with each
// key's default and written back one changed key at a time.
//
//   const before = readSettingsRecord();
//   writeSettingsRecord({...before, unitSystem: 'metric'}, before)   // stores only lt_unit
//
// Only what the screen changed is written: the gateway dialog and the password cache write some
// of these keys while the screen is open, and writing the whole copy would put their old values
// back.

import {config} from '../base/config';
import {emitSettingsUpdated} from '../base/events';
import {parseJson} from '../base/json';
import {localStore} from '../base/storage';

export type TempUnit = 'c' | 'f' | 'auto';
export type RepeatInterval = 'until' | 'once' | '5' | '15' | '30' | '60';
export const REPEAT_INTERVALS: readonly RepeatInterval[] = ['until', 'once', '5', '15', '30', '60'];

/** The Shelly cloud's regional server used until one is stored. */
export const DEFAULT_SHELLY_SERVER = config.pages.shellyCloudServer;

export interface SettingsRecord {
  vesselNickname: string;
  shellyLocalPassword: string;
  unitSystem: string;
  tempUnit: TempUnit;
  timeZone: string;
  isCloudPollingActive: boolean;
  isLocalPollingActive: boolean;
  gatewayIp: string;
  gatewayId: string;
  shellyServer: string;
  shellyAuthKey: string;
  highPowerIds: string[];
  lowPowerIds: string[];
  floodSensorIds: string[];
  notificationsEnabled: boolean;
  alarmSound: string;
  alarmVolume: number;
  alarmRepeatInterval: RepeatInterval;
  battType: string;
  battSystemV: string;
  battLowVoltage: number;
  battCritVoltage: number;
  battNormalVoltage: number;
  battOverVoltage: number;
  battChargeVoltage: number;
  shoreCritLowV: number;
  shoreLowV: number;
  shoreNormalV: number;
  shoreHighV: number;
  shoreCritHighV: number;
}

export type SettingsField = keyof SettingsRecord;

/** How a screen changes one field: stored at once, under the field's own key. */
export type SettingsFieldSetter = <F extends SettingsField>(field: F, value: SettingsRecord[F]) => void;

type Kind = 'text' | 'bool' | 'boolDefaultTrue' | 'number' | 'ids' | 'temp' | 'zone' | 'repeat';

/** Each field's storage key, how it reads, and the default for a missing or empty text. */
export const SETTINGS_FIELDS: Readonly<Record<SettingsField, {key: string; kind: Kind; fallback?: string}>> = {
  vesselNickname: {key: 'lt_vessel_name', kind: 'text', fallback: ''},
  shellyLocalPassword: {key: 'sh_local_password', kind: 'text', fallback: ''},
  unitSystem: {key: 'lt_unit', kind: 'text', fallback: 'imperial'},
  tempUnit: {key: 'lt_temp_unit', kind: 'temp'},
  timeZone: {key: 'lt_tz', kind: 'zone'},
  isCloudPollingActive: {key: 'lt_is_cloud_polling', kind: 'bool'},
  isLocalPollingActive: {key: 'lt_is_local_polling', kind: 'bool'},
  gatewayIp: {key: 'lt_gateway_ip', kind: 'text', fallback: ''},
  gatewayId: {key: 'lt_gateway_id', kind: 'text', fallback: ''},
  shellyServer: {key: 'sh_server', kind: 'text', fallback: DEFAULT_SHELLY_SERVER},
  shellyAuthKey: {key: 'sh_auth_key', kind: 'text', fallback: ''},
  highPowerIds: {key: 'sh_high_power', kind: 'ids'},
  lowPowerIds: {key: 'sh_low_power', kind: 'ids'},
  floodSensorIds: {key: 'sh_flood', kind: 'ids'},
  notificationsEnabled: {key: 'lt_notif_enabled', kind: 'boolDefaultTrue'},
  alarmSound: {key: 'lt_alarm_sound', kind: 'text', fallback: 'siren'},
  alarmVolume: {key: 'lt_alarm_vol', kind: 'number', fallback: '1.0'},
  alarmRepeatInterval: {key: 'lt_alarm_repeat', kind: 'repeat'},
  battType: {key: 'lt_batt_type', kind: 'text', fallback: 'flooded'},
  battSystemV: {key: 'lt_batt_system_v', kind: 'text', fallback: '12'},
  battLowVoltage: {key: 'lt_batt_low_v', kind: 'number', fallback: '12.2'},
  battCritVoltage: {key: 'lt_batt_crit_v', kind: 'number', fallback: '11.8'},
  battNormalVoltage: {key: 'lt_batt_normal_v', kind: 'number', fallback: '12.6'},
  battOverVoltage: {key: 'lt_batt_over_v', kind: 'number', fallback: '15.0'},
  battChargeVoltage: {key: 'lt_batt_charge_v', kind: 'number', fallback: '13.6'},
  shoreCritLowV: {key: 'lt_shore_crit_low_v', kind: 'number', fallback: '104'},
  shoreLowV: {key: 'lt_shore_low_v', kind: 'number', fallback: '114'},
  shoreNormalV: {key: 'lt_shore_normal_v', kind: 'number', fallback: '120'},
  shoreHighV: {key: 'lt_shore_high_v', kind: 'number', fallback: '126'},
  shoreCritHighV: {key: 'lt_shore_crit_high_v', kind: 'number', fallback: '132'},
};

export const SETTINGS_FIELD_NAMES = Object.keys(SETTINGS_FIELDS) as SettingsField[];

/** The zone names the platform lists, or none when it cannot list them. */
export function platformZones(): string[] {
  try {
    return Intl.supportedValuesOf('timeZone');
  } catch {
    return [];
  }
}

function platformZone(): string {
  if (platformZones().length === 0) return 'UTC';
  return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
}

const EMPTY_IDS = ['', '', '', ''];

function readIds(text: string): string[] {
  const value = parseJson(text);
  if (!Array.isArray(value) || !value.every((id) => typeof id === 'string')) return [...EMPTY_IDS];
  return value;
}

function readField(kind: Kind, text: string | null, fallback = ''): unknown {
  const stored = text === null || text === '' ? null : text;
  switch (kind) {
    case 'text':
      return stored ?? fallback;
    case 'bool':
      return stored === 'true';
    case 'boolDefaultTrue':
      return stored !== 'false';
    case 'number': {
      const value = stored === null ? Number.NaN : Number(stored);
      return Number.isFinite(value) ? value : Number(fallback);
    }
    case 'ids':
      return stored === null ? [...EMPTY_IDS] : readIds(stored);
    case 'temp':
      return stored === 'c' || stored === 'f' ? stored : 'auto';
    case 'zone':
      return stored ?? platformZone();
    case 'repeat':
      return REPEAT_INTERVALS.includes(stored as RepeatInterval) ? stored : 'until';
  }
}

/** A field's value as the text stored under its key. */
export function fieldText(value: unknown): string {
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'number') return String(value);
  if (Array.isArray(value)) return JSON.stringify(value);
  return String(value);
}

export function readSettingsRecord(): SettingsRecord {
  const record = {} as Record<SettingsField, unknown>;
  for (const field of SETTINGS_FIELD_NAMES) {
    const {key, kind, fallback} = SETTINGS_FIELDS[field];
    record[field] = readField(kind, localStore.text(key), fallback);
  }
  return record as unknown as SettingsRecord;
}

let ownAnnouncement = false;

/** True while the screen's own write is being announced, so its listener can skip it. */
export const isOwnSettingsAnnouncement = () => ownAnnouncement;

/**
 * Stores the fields of `record` that differ from `previous` (the copy the screen started from),
 * each under its key, and announces the change once. Nothing else is written, so a key another
 * screen changed in the meantime keeps its new value. Answers the keys written.
 */
export function writeSettingsRecord(record: SettingsRecord, previous: SettingsRecord): string[] {
  const written: string[] = [];
  for (const field of SETTINGS_FIELD_NAMES) {
    const text = fieldText(record[field]);
    if (text === fieldText(previous[field])) continue;
    localStore.setText(SETTINGS_FIELDS[field].key, text);
    written.push(SETTINGS_FIELDS[field].key);
  }
  if (written.length === 0) return written;
  ownAnnouncement = true;
  try {
    emitSettingsUpdated();
  } finally {
    ownAnnouncement = false;
  }
  return written;
}

export type SettingsSetters = {[F in SettingsField]?: (value: SettingsRecord[F]) => void};
