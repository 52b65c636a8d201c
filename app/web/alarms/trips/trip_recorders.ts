// The two recorders the app shell runs with its main view: the underway trip's track (live
// positions of the trip's own vessel) and the voyage's fixes (any position), each on every
// "settings_updated", i.e. every new vessel position.

import {emitWindowEvent, onWindowEvent} from '../../base/events';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {readVesselLocation} from '../../vessel/location';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {isLivePosition} from '../anchor_watch/anchor_config';
import {appendTripTrack, currentTrip} from './trip_store';
import {queueChunkWrite, readActiveVoyage, recordVoyageFix, saveActiveVoyage} from './voyage_recording';

export function recordTripTrack(): void {
  const trip = currentTrip();
  if (!trip || trip.vid !== readActiveVehicleId()) return;
  const position = readVesselLocation();
  if (!isLivePosition(position)) return;
  if (appendTripTrack(trip, {ts: position.ts, lat: position.lat, lon: position.lon})) emitWindowEvent('trip_updated');
}

export function recordVoyagePosition(now: number, options: CloudCallOptions = {}): void {
  const state = readActiveVoyage();
  const active = readActiveVehicleId();
  if (!state || (state.vid && state.vid !== active)) return;
  const position = readVesselLocation();
  if (!position) return;
  const {next, writes} = recordVoyageFix(state, {ts: position.ts, lat: position.lat, lon: position.lon}, now);
  if (next !== state) saveActiveVoyage(next);
  // A failed write stays in the recording (completed chunks) or is carried by the next minute's.
  for (const write of writes) void queueChunkWrite(state.vid || active, state.id, write, options);
}

/** Runs on start and on every change; answers the function that stops it. */
function onEveryChange(run: () => void): () => void {
  run();
  return onWindowEvent('settings_updated', run);
}

export const startTrackRecorder = () => onEveryChange(recordTripTrack);

export function startVoyageFixRecorder({
  clock = Date.now,
  cloud,
}: {
  clock?: () => number;
  cloud?: CloudCallOptions;
} = {}) {
  return onEveryChange(() => recordVoyagePosition(clock(), cloud));
}
