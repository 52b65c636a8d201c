// A Shelly sensor's reading as one metric: the value it shows, its badge and its level against
// the vessel's thresholds, by the sensor's role. Statuses come from the device itself, the Shelly
// cloud or the cloud's per-sensor record, read by their component keys.

import {asRecord, isRecord, type JsonRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import {switchChannel} from '../shelly/shelly_rpc';
import type {Level} from '../systems/texts';

export interface SensorBadge {
  t: string;
  c: string;
}

export interface SensorMetric {
  primary: string;
  unit: string;
  secondary: string;
  badge: SensorBadge | null;
  value: number | null;
  level: Level;
}

export const EMPTY_METRIC: SensorMetric = {
  primary: '—',
  unit: '',
  secondary: '',
  badge: null,
  value: null,
  level: 'none',
};

const RED = '#b3271b';
const AMBER = '#8a5300';
const GREEN = '#0b7a4c';

export const THRESHOLD_DEFAULTS = {
  lt_shore_crit_low_v: 104,
  lt_shore_low_v: 114,
  lt_shore_normal_v: 120,
  lt_shore_high_v: 126,
  lt_shore_crit_high_v: 132,
  lt_batt_crit_v: 11.8,
  lt_batt_low_v: 12.2,
  lt_batt_normal_v: 12.6,
  lt_batt_charge_v: 13.6,
  lt_batt_over_v: 15,
  lt_uni_volt_fullscale: 30,
} as const;

export type ThresholdKey = keyof typeof THRESHOLD_DEFAULTS;
export type Thresholds = Record<ThresholdKey, number>;

export interface SensorSettings {
  thresholds: Thresholds;
  /** `lt_temp_unit` and `lt_unit`. */
  tempUnit: string;
  unitSystem: string;
}

/** A stored value that is 0 or not a number reads as the default. */
export function readThresholds(read: (key: string) => string | null = (k) => localStore.text(k)): Thresholds {
  const out = {} as Thresholds;
  for (const key of Object.keys(THRESHOLD_DEFAULTS) as ThresholdKey[]) {
    const n = Number(read(key) ?? '');
    out[key] = Number.isFinite(n) && n !== 0 ? n : THRESHOLD_DEFAULTS[key];
  }
  return out;
}

export function readSensorSettings(): SensorSettings {
  return {
    thresholds: readThresholds(),
    tempUnit: localStore.text('lt_temp_unit') ?? '',
    unitSystem: localStore.text('lt_unit') ?? 'imperial',
  };
}

const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const part = (status: JsonRecord, key: string): JsonRecord => asRecord(status[key]) ?? {};
const firstOf = (value: unknown): JsonRecord => (Array.isArray(value) ? (asRecord(value[0]) ?? {}) : {});

function metric(primary: string, unit: string, secondary: string, badge: SensorBadge, value: number, level: Level) {
  return {primary, unit, secondary, badge, value, level};
}

/** The temperature unit a device shows: its own, else the vessel's, else by the unit system. */
export function temperatureUnit(
  device: JsonRecord,
  settings: Pick<SensorSettings, 'tempUnit' | 'unitSystem'>,
): 'c' | 'f' {
  const own = typeof device.tempUnit === 'string' ? device.tempUnit.toLowerCase() : '';
  if (own === 'c' || own === 'f') return own;
  const vessel = settings.tempUnit.toLowerCase();
  if (vessel === 'c' || vessel === 'f') return vessel;
  return (settings.unitSystem || 'imperial') === 'imperial' ? 'f' : 'c';
}

export const shoreVoltage = (s: JsonRecord): number | null =>
  num(part(s, 'pm1:0').voltage) ??
  num(part(s, 'switch:0').voltage) ??
  num(part(s, 'em:0').a_voltage) ??
  num(firstOf(s.meters).voltage);

export function batteryVoltage(s: JsonRecord, fullScale: number): number | null {
  const v =
    num(part(s, 'voltmeter:0').xvoltage) ??
    num(part(s, 'voltmeter:0').voltage) ??
    num(part(s, 'voltmeter:100').xvoltage) ??
    num(part(s, 'voltmeter:100').voltage) ??
    num(firstOf(s.adcs).voltage);
  if (v !== null) return v;
  for (let i = 0; i <= 4; i++) {
    const percent = num(part(s, `input:${i}`).percent);
    if (percent !== null) return (percent / 100) * fullScale;
  }
  return null;
}

export const floodAlarm = (s: JsonRecord): boolean | null => {
  const a = part(s, 'flood:0').alarm ?? part(s, 'flood').alarm;
  return typeof a === 'boolean' ? a : null;
};

export const sensorBattery = (s: JsonRecord): number | null =>
  num(part(part(s, 'devicepower:0'), 'battery').percent) ??
  num(part(part(s, 'device_power'), 'battery').percent) ??
  num(part(s, 'bat').value);

export const temperatureC = (s: JsonRecord): number | null =>
  num(part(s, 'temperature:0').tC) ?? num(part(s, 'tmp').tC);
export const humidity = (s: JsonRecord): number | null => num(part(s, 'humidity:0').rh) ?? num(part(s, 'hum').value);

export const formatWatts = (w: number): string => (w < 10 ? w.toFixed(1) : String(Math.round(w)));

export function sensorMetric(
  device: JsonRecord,
  status: unknown,
  settings: SensorSettings = readSensorSettings(),
): SensorMetric {
  const s = asRecord(status) ?? {};
  const t = settings.thresholds;
  switch (device.role) {
    case 'High Power Sensor': {
      const v = shoreVoltage(s);
      if (v === null) return {...EMPTY_METRIC, secondary: 'Shore power'};
      const at = (badge: string, c: string, level: Level) =>
        metric(v.toFixed(1), 'V', 'Shore power', {t: badge, c}, v, level);
      if (v <= t.lt_shore_crit_low_v) return at('CRIT LOW', RED, 'crit');
      if (v <= t.lt_shore_low_v) return at('LOW', AMBER, 'warn');
      if (v >= t.lt_shore_crit_high_v) return at('CRIT HIGH', RED, 'crit');
      if (v >= t.lt_shore_high_v) return at('HIGH', AMBER, 'warn');
      return at('NORMAL', GREEN, 'ok');
    }
    case 'Low Power Sensor': {
      const v = batteryVoltage(s, t.lt_uni_volt_fullscale);
      if (v === null) return {...EMPTY_METRIC, secondary: 'House battery'};
      const at = (badge: string, c: string, level: Level) =>
        metric(v.toFixed(2), 'V', 'House battery', {t: badge, c}, v, level);
      if (v <= t.lt_batt_crit_v) return at('CRITICAL', RED, 'crit');
      if (v <= t.lt_batt_low_v) return at('LOW', AMBER, 'warn');
      if (v >= t.lt_batt_over_v) return at('OVER', RED, 'crit');
      if (v >= t.lt_batt_charge_v) return at('CHARGING', GREEN, 'ok');
      return at('NORMAL', GREEN, 'ok');
    }
    case 'Flood Sensor': {
      const alarm = floodAlarm(s);
      const battery = sensorBattery(s);
      const secondary = battery !== null ? `Sensor battery ${Math.round(battery)}%` : 'Bilge / hull';
      if (alarm === null) return {...EMPTY_METRIC, secondary};
      return alarm
        ? metric('Wet', '', secondary, {t: 'FLOOD', c: RED}, 1, 'crit')
        : metric('Dry', '', secondary, {t: 'DRY', c: '#2c6e8f'}, 0, 'ok');
    }
    case 'Switch': {
      const sw = part(s, `switch:${switchChannel(device)}`);
      if (typeof sw.output !== 'boolean') return EMPTY_METRIC;
      const watts = num(sw.apower);
      const secondary = watts !== null ? `${formatWatts(watts)} W` : 'Switch';
      return sw.output
        ? metric('On', '', secondary, {t: 'ON', c: GREEN}, 1, 'ok')
        : metric('Off', '', secondary, {t: 'OFF', c: '#59716c'}, 0, 'ok');
    }
    case 'Environmental Sensor': {
      const tC = temperatureC(s);
      const rh = humidity(s);
      const secondary = rh !== null ? `Humidity ${Math.round(rh)}%` : 'Climate';
      if (tC === null) return {...EMPTY_METRIC, secondary};
      const unit = temperatureUnit(device, settings);
      const shown = unit === 'f' ? (tC * 9) / 5 + 32 : tC;
      const freeze = tC <= 1;
      return {
        primary: shown.toFixed(1),
        unit: unit === 'f' ? '°F' : '°C',
        secondary,
        badge: freeze ? {t: 'FREEZE RISK', c: RED} : null,
        value: shown,
        level: freeze ? 'crit' : 'ok',
      };
    }
    default:
      return EMPTY_METRIC;
  }
}

const numeric = (value: unknown): number | null => {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
};

/** The cloud's per-sensor record (texts or numbers) as a status. */
export function sensorStatusFromRecord(role: unknown, record: unknown): JsonRecord {
  const r = asRecord(record) ?? {};
  const status: JsonRecord = {};
  const v = numeric(r.v);
  const vraw = numeric(r.vraw);
  if (v !== null || vraw !== null) {
    if (role === 'High Power Sensor') status['pm1:0'] = {voltage: v ?? vraw};
    else status['voltmeter:100'] = {id: 100, voltage: vraw, xvoltage: v};
  }
  const tC = numeric(r.tC);
  if (tC !== null) status['temperature:0'] = {tC};
  const rh = numeric(r.rh);
  if (rh !== null) status['humidity:0'] = {rh};
  const batt = numeric(r.batt);
  if (batt !== null) status['devicepower:0'] = {battery: {percent: batt}};
  const event = typeof r.event === 'string' ? r.event : '';
  if (/flood|alarm|leak/i.test(event)) {
    status['flood:0'] = {alarm: !/off|clear|inactive|dry/i.test(event)};
  }
  const out = r.out;
  const switchEvent = /^switch\.(on|off)$/i.exec(event);
  if (out !== undefined && out !== null && out !== '') {
    status['switch:0'] = {output: String(out) === '1' || String(out).toLowerCase() === 'true'};
  } else if (switchEvent) {
    status['switch:0'] = {output: (switchEvent[1] as string).toLowerCase() === 'on'};
  }
  const w = numeric(r.w);
  if (w !== null && isRecord(status['switch:0'])) (status['switch:0'] as JsonRecord).apower = w;
  return status;
}

// ---- Wi-Fi signal ----

export type SignalGrade = 'good' | 'marginal' | 'poor';

export function wifiSignal(status: unknown): number | null {
  const s = asRecord(status) ?? {};
  const rssi = num(part(s, 'wifi').rssi) ?? num(part(s, 'wifi_sta').rssi);
  return rssi !== null && rssi >= -120 && rssi <= -1 ? rssi : null;
}

export function signalQuality(dbm: number, {sleepy}: {sleepy: boolean}): SignalGrade {
  const [good, marginal] = sleepy ? [-60, -70] : [-67, -75];
  if (dbm > good) return 'good';
  if (dbm >= marginal) return 'marginal';
  return 'poor';
}

export const SIGNAL_LABELS: Readonly<Record<SignalGrade, string>> = {
  good: 'Good signal',
  marginal: 'Marginal signal',
  poor: 'Weak signal',
};
export const SIGNAL_ICONS: Readonly<Record<SignalGrade, string>> = {good: '📶', marginal: '📶', poor: '📵'};

export function signalAdvice(grade: SignalGrade, sleepy: boolean): string {
  if (grade === 'good') return 'Comfortable margin for retries.';
  const kind = sleepy
    ? 'This is a battery sensor: it wakes, associates, and pushes its event in one shot, so a marginal link drops reports rather than retrying.'
    : 'The device retries through a marginal link, but reports will be slow or intermittent.';
  const advice =
    grade === 'poor'
      ? 'Move the router/gateway closer or into the open, add a 2.4 GHz antenna, or put an AP/repeater between them.'
      : 'Consider relocating the router/gateway — it is usually free and the biggest single improvement.';
  return `${kind} ${advice}`;
}
