// The vessel's presence mode (Aboard, Away, Anchor) with the alarms each mode switches on, and the
// mode switch that arms or disarms the vessel-moved watch and the anchor watch to match.

import {emitSettingsUpdated, type VesselLocation} from '../../base/events';
import {isRecord, parseJson} from '../../base/json';
import {localStore} from '../../base/storage';
import {setVesselValue} from '../../vessel/config_keys';
import {readVesselLocation} from '../../vessel/location';
import {getDevices, type VesselDevice} from '../../vessel/vehicle_manager';
import {disarmAnchor, readAnchorConfig, saveAnchorConfig} from '../anchor_watch/anchor_config';
import {canArmFrom, untrustworthy} from '../anchor_watch/anchor_judgement';
import {type UnitSystem, unitDistance} from '../anchor_watch/texts';
import {hasPositionSource} from './position_sources';
import {
  ANCHOR_ARMED,
  ANCHOR_ARMED_REST,
  ANCHOR_OFF,
  ANCHOR_UNAVAILABLE,
  MODE_ALARM_LABELS,
  MODE_LABELS,
  NOTHING_ARMED,
  ZONE_ARMED,
  ZONE_OFF,
  ZONE_UNAVAILABLE,
} from './texts';
import {disarmZone, readLastZoneRadius, readZoneConfig, saveZoneConfig, writeLastZoneRadius} from './zone_config';

export const PRESENCE_MODE_KEY = 'lt_presence_mode';
export const MODE_ALARMS_KEY = 'lt_mode_alarms';

export const PRESENCE_MODES = ['aboard', 'away', 'anchor'] as const;
export type PresenceMode = (typeof PRESENCE_MODES)[number];

/** In table order. */
export const MODE_ALARMS = ['flood', 'battery', 'volume', 'moved', 'valve', 'drag'] as const;
export type ModeAlarm = (typeof MODE_ALARMS)[number];

export type ModeAlarmTable = Record<PresenceMode, Record<ModeAlarm, boolean>>;

// Every mode and every mode alarm has its label in the texts.
MODE_LABELS satisfies Readonly<Record<PresenceMode, {label: string; icon: string}>>;
MODE_ALARM_LABELS satisfies Readonly<Record<ModeAlarm, string>>;

const row = (moved: boolean, valve: boolean, drag: boolean): Record<ModeAlarm, boolean> => ({
  flood: true,
  battery: true,
  volume: true,
  moved,
  valve,
  drag,
});

export const DEFAULT_MODE_ALARMS: ModeAlarmTable = {
  aboard: row(false, false, false),
  away: row(true, true, false),
  anchor: row(false, false, true),
};

/** How each mode is stored: Away is kept as "unattended". */
const STORED_MODE: Record<PresenceMode, string> = {aboard: 'aboard', away: 'unattended', anchor: 'anchor'};

const switchOf = (value: unknown): boolean | null => {
  if (value === 1 || value === true) return true;
  if (value === 0 || value === false) return false;
  return null;
};

export function parseModeAlarms(text: string | null): ModeAlarmTable {
  const table: ModeAlarmTable = {
    aboard: {...DEFAULT_MODE_ALARMS.aboard},
    away: {...DEFAULT_MODE_ALARMS.away},
    anchor: {...DEFAULT_MODE_ALARMS.anchor},
  };
  const stored = parseJson(text);
  if (!isRecord(stored)) return table;
  for (const mode of PRESENCE_MODES) {
    const column = stored[mode];
    if (!isRecord(column)) continue;
    for (const alarm of MODE_ALARMS) {
      const on = switchOf(column[alarm]);
      if (on !== null) table[mode][alarm] = on;
    }
  }
  return table;
}

export const readModeAlarms = (): ModeAlarmTable => parseModeAlarms(localStore.text(MODE_ALARMS_KEY));

/** Stores only what differs from the defaults (the empty text when nothing does). */
export function saveModeAlarms(table: ModeAlarmTable): void {
  const differences: Partial<Record<PresenceMode, Partial<Record<ModeAlarm, 0 | 1>>>> = {};
  for (const mode of PRESENCE_MODES) {
    for (const alarm of MODE_ALARMS) {
      if (table[mode][alarm] === DEFAULT_MODE_ALARMS[mode][alarm]) continue;
      differences[mode] = {...differences[mode], [alarm]: table[mode][alarm] ? 1 : 0};
    }
  }
  setVesselValue(MODE_ALARMS_KEY, Object.keys(differences).length === 0 ? '' : JSON.stringify(differences));
}

export function currentPresenceMode(table: ModeAlarmTable = readModeAlarms()): PresenceMode {
  const stored = localStore.text(PRESENCE_MODE_KEY);
  if (stored === 'unattended') return 'away';
  if (stored === 'anchor') return 'anchor';
  if (stored === 'aboard') return 'aboard';
  if (readZoneConfig() && !table.aboard.moved) return 'away';
  if (readAnchorConfig() && !table.aboard.drag) return 'anchor';
  return 'aboard';
}

export const isModeAlarmOn = (alarm: ModeAlarm): boolean => {
  const table = readModeAlarms();
  return table[currentPresenceMode(table)][alarm];
};

export function armedSummary(mode: PresenceMode, table: ModeAlarmTable = readModeAlarms()): string {
  const on = MODE_ALARMS.filter((alarm) => table[mode][alarm]).map((alarm) => MODE_ALARM_LABELS[alarm]);
  return on.length === 0 ? NOTHING_ARMED : `Armed: ${on.join(' · ')}`;
}

export interface RunningWatches {
  zoneArmed: boolean;
  anchorArmed: boolean;
}

const enabled = (device: VesselDevice) => device.enabled !== false;
const sensorOf = (devices: readonly VesselDevice[], role: string) =>
  devices.some((device) => enabled(device) && device.type === 'shelly_sensor' && device.role === role);

/**
 * The mode alarms something on this vessel can raise: high water needs a flood sensor or a valve
 * (which shuts off on a flood report), low battery a battery sensor or a valve (its gateway's
 * battery), the volume limit and a valve opening a valve, and the two watches must be running.
 */
export function alarmsThatCanFire(devices: readonly VesselDevice[], watches: RunningWatches): Set<ModeAlarm> {
  const valve = devices.some((device) => enabled(device) && device.type === 'linktap_valve');
  const can: Record<ModeAlarm, boolean> = {
    flood: valve || sensorOf(devices, 'Flood Sensor'),
    battery: valve || sensorOf(devices, 'Low Power Sensor'),
    volume: valve,
    valve,
    moved: watches.zoneArmed,
    drag: watches.anchorArmed,
  };
  return new Set(MODE_ALARMS.filter((alarm) => can[alarm]));
}

/** The table with only the alarms given left on: what a summary of this vessel may claim. */
const onlyThese = (table: ModeAlarmTable, alarms: ReadonlySet<ModeAlarm>): ModeAlarmTable => {
  const column = (mode: PresenceMode) =>
    Object.fromEntries(MODE_ALARMS.map((alarm) => [alarm, table[mode][alarm] && alarms.has(alarm)])) as Record<
      ModeAlarm,
      boolean
    >;
  return {aboard: column('aboard'), away: column('away'), anchor: column('anchor')};
};

/**
 * What is armed now in the mode: its switched-on alarms that something on this vessel can raise,
 * less the two watches that are not actually running (a vessel-moved watch that could not arm for
 * want of a position, an anchor watch without a live fix), so the summary never claims what the
 * screen says is off or what nothing aboard could set off.
 */
export function runningSummary(
  mode: PresenceMode,
  watches: RunningWatches,
  table: ModeAlarmTable = readModeAlarms(),
  devices: readonly VesselDevice[] = getDevices(),
): string {
  return armedSummary(mode, onlyThese(table, alarmsThatCanFire(devices, watches)));
}

/**
 * A position the vessel-moved watch can be armed at: one it can trust (with a position source to
 * watch from). Armed at another, the zone's centre could be where the vessel never was.
 */
export function canArmZoneAt(position: VesselLocation | null, devices: readonly VesselDevice[]): boolean {
  return position !== null && !untrustworthy(position) && hasPositionSource(devices);
}

export type SwitchEffect = 'none' | 'disarmed' | 'already-armed' | 'unavailable' | 'armed';

export interface ModeSwitchResult {
  mode: PresenceMode;
  location: SwitchEffect;
  locationRadiusM?: number;
  anchor: SwitchEffect;
  anchorRadiusM?: number;
}

export function setPresenceMode(mode: PresenceMode, now: number = Date.now()): ModeSwitchResult {
  const table = readModeAlarms();
  localStore.setText(PRESENCE_MODE_KEY, STORED_MODE[mode]);
  const position = readVesselLocation();
  const result: ModeSwitchResult = {mode, location: 'none', anchor: 'none'};

  const zone = readZoneConfig();
  if (!table[mode].moved) {
    if (zone) {
      writeLastZoneRadius(zone.radiusM);
      disarmZone();
      result.location = 'disarmed';
      result.locationRadiusM = zone.radiusM;
    }
  } else if (zone) {
    result.location = 'already-armed';
    result.locationRadiusM = zone.radiusM;
  } else if (!position || !canArmZoneAt(position, getDevices())) {
    result.location = 'unavailable';
  } else {
    const radiusM = readLastZoneRadius();
    saveZoneConfig({lat: position.lat, lon: position.lon, radiusM, armedTs: now, src: position.src});
    result.location = 'armed';
    result.locationRadiusM = radiusM;
  }

  const anchor = readAnchorConfig();
  if (!table[mode].drag) {
    if (anchor) {
      disarmAnchor();
      result.anchor = 'disarmed';
    }
  } else if (anchor) {
    result.anchor = 'already-armed';
    result.anchorRadiusM = anchor.radiusM;
  } else if (!position || !canArmFrom(position, now)) {
    result.anchor = 'unavailable';
  } else {
    saveAnchorConfig({lat: position.lat, lon: position.lon, radiusM: 30, armedTs: now, src: position.src});
    result.anchor = 'armed';
    result.anchorRadiusM = 30;
  }

  emitSettingsUpdated();
  return result;
}

/** The sentence after a switch, its radii in the vessel's unit system. */
export function describeModeSwitch(result: ModeSwitchResult, unit: UnitSystem): string {
  const formatWatchDistance = (metres: number) => unitDistance(metres, unit);
  const parts = [`${MODE_LABELS[result.mode].label}.`];
  if (result.location === 'armed') parts.push(`${ZONE_ARMED}${formatWatchDistance(result.locationRadiusM ?? 0)}.`);
  else if (result.location === 'unavailable') parts.push(ZONE_UNAVAILABLE);
  else if (result.location === 'disarmed') parts.push(ZONE_OFF);
  if (result.anchor === 'armed') {
    parts.push(`${ANCHOR_ARMED}${formatWatchDistance(result.anchorRadiusM ?? 0)}${ANCHOR_ARMED_REST}`);
  } else if (result.anchor === 'unavailable') parts.push(ANCHOR_UNAVAILABLE);
  else if (result.anchor === 'disarmed') parts.push(ANCHOR_OFF);
  return parts.join(' ');
}
