// The place service's calls of the marinas and docks (their boards, events, alarm sharing and
// docks, over `placeCall`), the marina search, and the network's Home Station calls.

import {emitWindowEvent} from '../../base/events';
import {asList, isRecord, type JsonRecord} from '../../base/json';
import {type CloudCallOptions, CloudWriteError, cloudWrite} from '../../cloud/cloud_write';
import {placeCall} from '../frame/place_call';
import {NOT_YET_OFFERED, ServiceError} from '../frame/service_call';
import {type PlaceKind, type Shareable, shareableOf, stationError} from './place_model';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

const placeId = (kind: PlaceKind, id: string) => (kind === 'marina' ? {marinaId: id} : {dockId: id});

export const postToBoard = (
  vid: string,
  kind: PlaceKind,
  id: string,
  asNotice: boolean,
  body: string,
  o: CloudCallOptions = {},
) => placeCall('post', {vid, placeKind: kind, kind: asNotice ? 'notice' : 'post', body, ...placeId(kind, id)}, o);
export const removePost = (vid: string, kind: PlaceKind, id: string, postId: string, o: CloudCallOptions = {}) =>
  placeCall('post-remove', {vid, placeKind: kind, postId, ...placeId(kind, id)}, o);
export const announce = (vid: string, kind: PlaceKind, id: string, on: boolean, o: CloudCallOptions = {}) =>
  placeCall('announce', {vid, placeKind: kind, on, ...placeId(kind, id)}, o);
export const locatePlace = (
  vid: string,
  kind: PlaceKind,
  id: string,
  lat: number,
  lon: number,
  o: CloudCallOptions = {},
) => placeCall('locate', {vid, placeKind: kind, lat, lon, radiusM: 400, ...placeId(kind, id)}, o);

export async function rsvp(
  vid: string,
  marinaId: string,
  eventId: string,
  headcount: number,
  o: CloudCallOptions = {},
) {
  const answer = await placeCall('events/rsvp', {vid, marinaId, eventId, headcount}, o);
  return typeof answer.headcount === 'number' ? answer.headcount : headcount;
}

export async function grantWatch(
  vid: string,
  marinaId: string,
  categories: Shareable[],
  shareDeviceHealth: boolean | undefined,
  o: CloudCallOptions = {},
): Promise<{categories: Shareable[]; shareDeviceHealth: boolean | undefined}> {
  const body: JsonRecord = {vid, marinaId, categories};
  if (shareDeviceHealth !== undefined) body.shareDeviceHealth = shareDeviceHealth;
  const answer = await placeCall('watch/grant', body, o);
  const health = typeof answer.shareDeviceHealth === 'boolean' ? answer.shareDeviceHealth : undefined;
  // Asked for device health and the service did not say: it does not know it yet.
  if (shareDeviceHealth !== undefined && health === undefined) throw new ServiceError(NOT_YET_OFFERED, 200, '', '');
  return {categories: shareableOf(answer.categories), shareDeviceHealth: health};
}

export const revokeWatch = (vid: string, marinaId: string, o: CloudCallOptions = {}) =>
  placeCall('watch/revoke', {vid, marinaId}, o);

export const joinMarina = (vid: string, how: {marinaId: string} | {code: string}, o: CloudCallOptions = {}) =>
  placeCall('marinas/join', {vid, ...how}, o);
export const requestMarina = (vid: string, details: JsonRecord, o: CloudCallOptions = {}) =>
  placeCall('marinas/request', {vid, ...details}, o);
export const myMarinaRequests = async (vid: string, o: CloudCallOptions = {}) =>
  asList((await placeCall('marinas/my-requests', {vid}, {...o, method: 'GET'})).requests).filter(isRecord);
export const leaveMarina = (vid: string, marinaId: string, o: CloudCallOptions = {}) =>
  placeCall('marinas/leave', {vid, marinaId}, o);

export interface EmptyDock {
  dockId: string;
  name: string;
  restartable: boolean;
  vessels: number;
  staffed: boolean;
  held: boolean;
}

export async function emptyDocks(vid: string, marinaId: string, o: CloudCallOptions = {}): Promise<EmptyDock[]> {
  const answer = await placeCall('marinas/empty-docks', {vid, marinaId}, {...o, method: 'GET'});
  return asList(answer.docks)
    .filter(isRecord)
    .map((d) => ({
      dockId: text(d.dockId),
      name: text(d.name),
      restartable: d.restartable === true,
      vessels: typeof d.vessels === 'number' ? d.vessels : 0,
      staffed: d.staffed === true,
      held: d.held === true,
    }))
    .filter((d) => d.restartable && d.vessels === 0 && !d.staffed && !d.held);
}

export const createDock = (vid: string, marinaId: string, dockLabel: string, o: CloudCallOptions = {}) =>
  placeCall('create', {vid, marinaId, dockLabel}, o);
export const dockInviteCode = async (vid: string, dockId: string, o: CloudCallOptions = {}) =>
  text((await placeCall('invite', {vid, dockId}, o)).code);
export const joinDock = (vid: string, code: string, o: CloudCallOptions = {}) => placeCall('join', {vid, code}, o);
export const restartDock = async (vid: string, dockId: string, o: CloudCallOptions = {}) =>
  text((await placeCall('restart', {vid, dockId}, o)).name);
export const leaveDock = (vid: string, dockId: string, o: CloudCallOptions = {}) =>
  placeCall('leave', {vid, dockId}, o);
export const setSlip = (vid: string, dockId: string, vehicleId: string, slip: string, o: CloudCallOptions = {}) =>
  placeCall('slip', {vid, dockId, vehicleId, slip}, o);

export interface FoundMarina {
  marinaId: string;
  name: string;
  vessels: number;
  transientWelcome: boolean;
  origin: string;
  closed: boolean;
}

export async function searchMarinas(
  q: string,
  o: CloudCallOptions = {},
): Promise<{results: FoundMarina[]; attribution: string}> {
  const answer = await cloudWrite(`/api/marinas/search?q=${encodeURIComponent(q)}`, undefined, {method: 'GET'}, o);
  const a = isRecord(answer) ? answer : {};
  return {
    results: asList(a.results)
      .filter(isRecord)
      .map((m) => ({
        marinaId: text(m.marinaId),
        name: text(m.name),
        vessels: typeof m.vessels === 'number' ? m.vessels : 0,
        transientWelcome: m.transientWelcome === true,
        origin: text(m.origin),
        closed: m.closed === true,
      })),
    attribution: text(a.attribution),
  };
}

// ---- Home Stations

export interface Station {
  stationId: string;
  name: string;
  marinaId: string;
  marinaName: string;
}

const readStation = (s: JsonRecord): Station => ({
  stationId: text(s.stationId),
  name: text(s.name),
  marinaId: text(s.marinaId),
  marinaName: text(s.marinaName),
});

export async function vesselNetwork(vid: string, o: CloudCallOptions = {}) {
  const answer = await cloudWrite(`/api/network/vessel?vid=${encodeURIComponent(vid)}`, undefined, {method: 'GET'}, o);
  const a = isRecord(answer) ? answer : {};
  const homeStationId = text(a.homeStationId) || null;
  const station = isRecord(a.station) ? readStation(a.station) : null;
  return {homeStationId, station: station && station.stationId === homeStationId ? station : null};
}

export async function stationsAt(marinaId: string, o: CloudCallOptions = {}): Promise<Station[]> {
  const answer = await cloudWrite(
    `/api/network/stations?marinaId=${encodeURIComponent(marinaId)}`,
    undefined,
    {method: 'GET'},
    o,
  );
  return asList(isRecord(answer) ? answer.stations : [])
    .filter(isRecord)
    .map(readStation)
    .filter((s) => s.marinaId === marinaId);
}

export async function readStationById(stationId: string, o: CloudCallOptions = {}): Promise<Station> {
  const answer = await cloudWrite(
    `/api/network/stations/${encodeURIComponent(stationId)}`,
    undefined,
    {method: 'GET'},
    o,
  );
  return readStation(isRecord(answer) && isRecord(answer.station) ? answer.station : isRecord(answer) ? answer : {});
}

export async function setHomeStation(vid: string, stationId: string | null, o: CloudCallOptions = {}): Promise<void> {
  try {
    await cloudWrite('/api/network/home-station', {vid, stationId}, {}, o);
  } catch (reason) {
    // The service names the station's state in its code or in its error.
    const status = reason instanceof CloudWriteError ? reason.status : 0;
    const named =
      reason instanceof CloudWriteError ? [reason.code, reason.message].find((c) => c.startsWith('station_')) : '';
    throw new Error(stationError(named ?? '', status));
  }
  emitWindowEvent('home_station_updated');
}
