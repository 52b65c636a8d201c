// Where the position runner's lines go: a source of the vessel's devices writes to its own log,
// so Recent activity heads the line with the source's name; this device as a source (no device of
// the vessel) writes to the watch's log, which holds it, with its name in the line.

import {appendEventLog, watchLogId} from '../alarms/watch_alarms/event_log';
import type {RunnerLogEntry} from '../positions/gps_runner';
import {getDevices} from '../vessel/vehicle_manager';
import {readActiveVehicleId} from '../vessel/vessel_keys';

export function logSourceLine({type, message, sourceId, text}: RunnerLogEntry, now: number = Date.now()): void {
  const vid = readActiveVehicleId();
  if (!vid) return;
  const listed = getDevices().some((device) => device.id === sourceId);
  appendEventLog(listed ? sourceId : watchLogId(vid), {ts: now, type, message: listed ? text : message});
}
