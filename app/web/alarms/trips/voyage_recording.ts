// Recording a voyage on this device ("lt_voyage_active"): fixes gathered into chunks of 500, the
// open chunk rewritten in the cloud once a minute, completed chunks kept until the cloud took them
// (a failed one is sent again with the next write and before finishing, so the track has no gap),
// every chunk write one at a time and in order, and the summary written when the voyage ends.

import {emitWindowEvent} from '../../base/events';
import {asList, asRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import {type CloudCallOptions, CloudWriteError} from '../../cloud/cloud_write';
import {readVesselLocation} from '../../vessel/location';
import {removeLocationHolder} from '../presence/location_holders';
import {type Fix, trackStats} from './motion';
import {createVoyage, getVoyage, newVoyageId, putVoyageChunk, readVoyageFixes, updateVoyage} from './voyage_api';

export const ACTIVE_VOYAGE_KEY = 'lt_voyage_active';
export const CHUNK_SIZE = 500;
export const FLUSH_MS = 60000;
/** Fixes closer together than this are not recorded. */
export const FIX_SPACING_MS = 3000;
export const START_FAILED = 'Could not start the voyage in the cloud — recording locally.';

export interface ChunkWrite {
  n: number;
  fixes: Fix[];
}

export interface ActiveVoyage {
  id: string;
  vid: string;
  name: string;
  startedAt: number;
  chunkIndex: number;
  chunkFixes: Fix[];
  priorFixCount: number;
  lastFlushAt: number;
  dirty: boolean;
  /** Completed chunks the cloud has not confirmed yet. */
  unsent: ChunkWrite[];
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function fixesOf(value: unknown): Fix[] {
  return asList(value).flatMap((item) => {
    const {ts, lat, lon} = asRecord(item);
    return finite(ts) && finite(lat) && finite(lon) ? [{ts, lat, lon}] : [];
  });
}

export function readActiveVoyage(): ActiveVoyage | null {
  const stored = asRecord(localStore.json(ACTIVE_VOYAGE_KEY));
  if (typeof stored.id !== 'string' || !finite(stored.startedAt)) return null;
  return {
    id: stored.id,
    vid: typeof stored.vid === 'string' ? stored.vid : '',
    name: typeof stored.name === 'string' ? stored.name : '',
    startedAt: stored.startedAt,
    chunkIndex: finite(stored.chunkIndex) ? stored.chunkIndex : 0,
    chunkFixes: fixesOf(stored.chunkFixes),
    priorFixCount: finite(stored.priorFixCount) ? stored.priorFixCount : 0,
    lastFlushAt: finite(stored.lastFlushAt) ? stored.lastFlushAt : 0,
    dirty: stored.dirty === true,
    unsent: asList(stored.unsent).flatMap((item) => {
      const {n, fixes} = asRecord(item);
      return finite(n) ? [{n, fixes: fixesOf(fixes)}] : [];
    }),
  };
}

export function saveActiveVoyage(state: ActiveVoyage): void {
  localStore.setJson(ACTIVE_VOYAGE_KEY, state);
  emitWindowEvent('voyage_updated');
}

function clearActiveVoyage(): void {
  localStore.remove(ACTIVE_VOYAGE_KEY);
  emitWindowEvent('voyage_updated');
}

export const recordedFixCount = (state: ActiveVoyage): number => state.priorFixCount + state.chunkFixes.length;
export const chunkCount = (state: ActiveVoyage): number => state.chunkIndex + (state.chunkFixes.length > 0 ? 1 : 0);

/** One fix into the recording: the next state and the chunk writes it calls for. */
export function recordVoyageFix(
  state: ActiveVoyage,
  fix: Fix,
  now: number,
): {next: ActiveVoyage; writes: ChunkWrite[]} {
  const last = state.chunkFixes[state.chunkFixes.length - 1];
  if (last && (fix.ts <= last.ts || fix.ts - last.ts < FIX_SPACING_MS)) return {next: state, writes: []};
  const chunkFixes = [...state.chunkFixes, {ts: fix.ts, lat: fix.lat, lon: fix.lon}];
  if (chunkFixes.length >= CHUNK_SIZE) {
    const completed = {n: state.chunkIndex, fixes: chunkFixes};
    const unsent = [...state.unsent, completed];
    return {
      next: {
        ...state,
        chunkIndex: state.chunkIndex + 1,
        chunkFixes: [],
        priorFixCount: state.priorFixCount + chunkFixes.length,
        lastFlushAt: now,
        dirty: false,
        unsent,
      },
      writes: unsent,
    };
  }
  if (now - state.lastFlushAt >= FLUSH_MS) {
    return {
      next: {...state, chunkFixes, lastFlushAt: now, dirty: false},
      writes: [...state.unsent, {n: state.chunkIndex, fixes: chunkFixes}],
    };
  }
  return {next: {...state, chunkFixes, dirty: true}, writes: []};
}

// Chunk writes go one at a time, in the order they were asked for.
let queue: Promise<unknown> = Promise.resolve();

/** Queues a chunk write; resolves with its failure, or null once the cloud took it. */
export function queueChunkWrite(
  vid: string,
  voyageId: string,
  write: ChunkWrite,
  options: CloudCallOptions = {},
): Promise<Error | null> {
  const sent = queue.then(async () => {
    try {
      await putVoyageChunk(vid, voyageId, write.n, write.fixes, options);
    } catch (error) {
      return error instanceof Error ? error : new Error(String(error));
    }
    confirmChunk(voyageId, write);
    return null;
  });
  queue = sent;
  return sent;
}

/**
 * A completed chunk the cloud took no longer waits in the recording. A write of the chunk's number
 * that carried fewer fixes (the open chunk's, sent before it filled up) confirms nothing: the
 * chunk's fixes only grow.
 */
function confirmChunk(voyageId: string, written: ChunkWrite): void {
  const state = readActiveVoyage();
  if (!state || state.id !== voyageId) return;
  const taken = (chunk: ChunkWrite) => chunk.n === written.n && chunk.fixes.length <= written.fixes.length;
  if (!state.unsent.some(taken)) return;
  saveActiveVoyage({...state, unsent: state.unsent.filter((chunk) => !taken(chunk))});
}

/** A refusal that means this member may not record voyages on the vessel. */
function isRefusedRole(error: unknown): error is CloudWriteError {
  return (
    error instanceof CloudWriteError &&
    (error.code === 'permission-denied' || error.code === 'forbidden_role' || error.status === 403)
  );
}

export async function startVoyage(
  vid: string,
  name: string,
  now: number,
  options: CloudCallOptions = {},
): Promise<{state: ActiveVoyage | null; error: string}> {
  const position = readVesselLocation();
  const state: ActiveVoyage = {
    id: newVoyageId(now),
    vid,
    name: name.trim(),
    startedAt: now,
    chunkIndex: 0,
    chunkFixes: [],
    priorFixCount: 0,
    lastFlushAt: 0,
    dirty: false,
    unsent: [],
  };
  saveActiveVoyage(state);
  const lat = position?.lat ?? 0;
  const lon = position?.lon ?? 0;
  try {
    await createVoyage(
      vid,
      state.id,
      {
        name: state.name,
        startedAt: now,
        endedAt: null,
        fixCount: 0,
        distanceM: 0,
        maxSpeedMps: 0,
        avgSpeedMps: 0,
        startLat: lat,
        startLon: lon,
        endLat: lat,
        endLon: lon,
        chunkCount: 0,
      },
      options,
    );
    return {state, error: ''};
  } catch (error) {
    if (isRefusedRole(error)) {
      clearActiveVoyage();
      return {state: null, error: error.message};
    }
    return {state, error: error instanceof Error && error.message ? error.message : START_FAILED};
  }
}

/**
 * Ends the recording: the chunks still unsent and the open one through the write queue, then the
 * cloud's fixes read back once every write is done, the summary written, the recording removed.
 * Any failure stops before the removal and reaches the caller; the recording stays.
 */
export async function finishVoyage(
  state: ActiveVoyage,
  vid: string,
  now: number,
  options: CloudCallOptions = {},
): Promise<void> {
  const vessel = state.vid || vid;
  const writes = [...state.unsent];
  if (state.chunkFixes.length > 0) writes.push({n: state.chunkIndex, fixes: state.chunkFixes});
  const failures = await Promise.all(writes.map((write) => queueChunkWrite(vessel, state.id, write, options)));
  const failed = failures.find((failure) => failure !== null);
  if (failed) throw failed;
  const fixes = await readVoyageFixes(vessel, state.id, options);
  const stats = trackStats(fixes);
  const first = fixes[0];
  const last = fixes[fixes.length - 1];
  const fields = {
    name: state.name,
    startedAt: state.startedAt,
    endedAt: now,
    fixCount: stats.fixCount || recordedFixCount(state),
    distanceM: stats.distanceM,
    maxSpeedMps: stats.maxSpeedMps,
    avgSpeedMps: stats.avgSpeedMps,
    startLat: first?.lat ?? 0,
    startLon: first?.lon ?? 0,
    endLat: last?.lat ?? 0,
    endLon: last?.lon ?? 0,
    chunkCount: chunkCount(state),
  };
  if (await getVoyage(vessel, state.id, options)) await updateVoyage(vessel, state.id, fields, options);
  else await createVoyage(vessel, state.id, fields, options);
  clearActiveVoyage();
  removeLocationHolder('voyage');
}
