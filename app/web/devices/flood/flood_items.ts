// The flood alarm among a vessel's issues: one item per sensor that reports water now, saying since
// when and where the valves' closes stand (the water may still run until every close is confirmed),
// for the Dashboard's issues and the Alerts screen's "now" list.

import type {LiveItem} from '../../alarms/watch_alarms/alert_summary';
import {formatTime} from '../../vessel/time';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {valveKeyOf} from '../valves/run_profile';
import {APP_RECEIVER, type Flood, type FloodView} from './flood_alarm';
import {floodIssue, MAY_STILL_RUN, UNNAMED_SENSOR} from './texts';

/** What stands of the valves' closes, in a few words: "" while no valve is set up. */
export function closesSummary(view: FloodView, devices: readonly VesselDevice[]): string {
  const valves = devices.filter((d) => d.type === 'linktap_valve' && d.enabled !== false);
  if (valves.length === 0) return `no valve to close, ${MAY_STILL_RUN}`;
  const states = valves.map((valve) => view.closes.get(valveKeyOf(valve))?.state ?? 'asked');
  if (states.every((state) => state === 'closed')) return valves.length === 1 ? 'valve closed' : 'valves closed';
  if (states.includes('failed')) return `a close failed, ${MAY_STILL_RUN}`;
  return `closing, not confirmed — ${MAY_STILL_RUN}`;
}

/** The item of one flood: its sensor (else the log it is written in) and what it says. */
export function floodItem(flood: Flood, view: FloodView, devices: readonly VesselDevice[]): LiveItem {
  const sensor = devices.find((d) => d.id === flood.deviceId);
  const name = flood.name || (typeof sensor?.name === 'string' ? sensor.name : '') || UNNAMED_SENSOR;
  return {
    deviceId: flood.deviceId ?? APP_RECEIVER,
    deviceName: name,
    message: floodIssue(`since ${formatTime(flood.since)}; ${closesSummary(view, devices)}`),
  };
}

/** Every flood going on, oldest first. */
export const floodItems = (view: FloodView, devices: readonly VesselDevice[]): LiveItem[] =>
  view.floods.map((flood) => floodItem(flood, view, devices));
