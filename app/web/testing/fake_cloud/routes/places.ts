// The place service (`/api/docks/{operation}`): boards, RSVPs, stays and marina services, a
// marina's empty docks with their restart and join codes, and the marina search, enough for the
// screens' tests. A test puts the marina's services, docks, the vessel's stays and requests in
// `placesState` and reads back what was sent; a post lands on the place's board, where the feed
// carries it; an operation it does not know answers as the real service does for a route it lacks.

import {isRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure, Reply} from '../reply';
import type {FakeCloud, Route} from '../server';

export interface PlacesState {
  /** Services by marina; a marina missing here answers 403 (not berthed). */
  services: Map<string, {marinaName: string; services: JsonRecord[]}>;
  stays: JsonRecord[];
  requests: JsonRecord[];
  sent: {op: string; body: JsonRecord}[];
  /** Headcount saved per event. */
  rsvps: Map<string, number>;
  /** The network's stations by id, and each vessel's Home Station. */
  stations: Map<string, JsonRecord>;
  homeStations: Map<string, string | null>;
  /** The docks of each marina as `marinas/empty-docks` lists them; a restart fills one. */
  docks: Map<string, JsonRecord[]>;
  /** The marinas the search finds, by a part of their name (any case). */
  marinas: JsonRecord[];
}

export const placesState = (cloud: FakeCloud) =>
  cloud.area<PlacesState>('places', () => ({
    services: new Map(),
    stays: [],
    requests: [],
    sent: [],
    rsvps: new Map(),
    stations: new Map(),
    homeStations: new Map(),
    docks: new Map(),
    marinas: [],
  }));

function dockOf(cloud: FakeCloud, dockId: unknown): JsonRecord {
  for (const docks of placesState(cloud).docks.values()) {
    const dock = docks.find((d) => d.dockId === dockId);
    if (dock) return dock;
  }
  throw new CloudFailure(404, 'dock_not_found', 'dock_not_found');
}

const bodyOf = (body: unknown): JsonRecord => (isRecord(body) ? body : {});

const post = (op: string, answer: (body: JsonRecord, cloud: FakeCloud, uid: string) => unknown): Route => ({
  method: 'POST',
  path: `/api/docks/${op}`,
  handle: ({body, uid}, cloud) => {
    const request = bodyOf(body);
    placesState(cloud).sent.push({op, body: request});
    return answer(request, cloud, uid);
  },
});

/** The board of the place a call names: `marinas/{id}/posts` or `docks/{id}/posts`. */
const boardOf = (body: JsonRecord) =>
  body.placeKind === 'dock' ? `docks/${String(body.dockId)}/posts` : `marinas/${String(body.marinaId)}/posts`;

const ok = () => ({ok: true});

export const routes: Route[] = [
  post('post', (body, cloud, uid) => {
    const id = `p${placesState(cloud).sent.length}`;
    cloud.documents.write(`${boardOf(body)}/${id}`, {
      kind: body.kind,
      body: body.body,
      authorVehicleId: body.vid,
      authorUid: uid,
      createdAt: Date.now(),
    });
    return {ok: true, postId: id};
  }),
  post('post-remove', (body, cloud) => {
    cloud.documents.write(`${boardOf(body)}/${String(body.postId)}`, null);
    return {ok: true};
  }),
  ...['announce', 'locate', 'create', 'join', 'leave', 'slip', 'marinas/leave'].map((op) => post(op, ok)),
  // The vessel's RSVP is kept as the marina's record, which the feed carries; headcount 0 removes it.
  post('events/rsvp', (body, cloud) => {
    const headcount = Number(body.headcount);
    placesState(cloud).rsvps.set(String(body.eventId), headcount);
    const path = `marinas/${String(body.marinaId)}/events/${String(body.eventId)}/rsvps/${String(body.vid)}`;
    cloud.documents.write(path, headcount > 0 ? {headcount} : null);
    return {ok: true, headcount: body.headcount};
  }),
  post('stays/request', () => ({ok: true})),
  post('stays/cancel', (body, cloud) => {
    const state = placesState(cloud);
    state.stays = state.stays.map((s) => (s.id === body.stayId ? {...s, state: 'cancelled'} : s));
    return {ok: true};
  }),
  // An away window is a stay of the vessel's own slip, listed with its stays.
  post('stays/away', (body, cloud) => {
    const state = placesState(cloud);
    const {marinaId, arrive, depart} = body;
    state.stays = [...state.stays, {id: `away${state.sent.length}`, marinaId, arrive, depart, state: 'away'}];
    return {ok: true};
  }),
  post('stays/away-cancel', (body, cloud) => {
    const state = placesState(cloud);
    state.stays = state.stays.map((s) => (s.id === body.stayId ? {...s, state: 'cancelled'} : s));
    return {ok: true};
  }),
  post('requests/create', () => ({ok: true, requestId: 'r_new'})),
  post('requests/cancel', () => ({ok: true})),
  post('requests/read', () => ({ok: true})),
  post('requests/message', () => ({ok: true})),
  {
    method: 'GET',
    path: '/api/docks/stays/mine',
    handle: (_, cloud) => ({ok: true, stays: placesState(cloud).stays}),
  },
  {
    method: 'GET',
    path: '/api/docks/requests/mine',
    handle: (_, cloud) => ({ok: true, requests: placesState(cloud).requests}),
  },
  {
    method: 'GET',
    path: '/api/docks/services',
    handle: ({query}, cloud) => {
      const marina = placesState(cloud).services.get(query.get('marinaId') ?? '');
      if (!marina) return new Reply(403, {error: 'not_berthed'});
      return {ok: true, available: true, ...marina};
    },
  },
  post('watch/grant', () => new Reply(404, {error: 'unknown route: watch/grant'})),
  post('marinas/join', () => ({ok: true})),
  {
    method: 'GET',
    path: '/api/docks/marinas/empty-docks',
    handle: ({query}, cloud) => ({ok: true, docks: placesState(cloud).docks.get(query.get('marinaId') ?? '') ?? []}),
  },
  // A restarted dock holds the vessel that restarted it.
  post('restart', (body, cloud) => {
    const dock = dockOf(cloud, body.dockId);
    if (dock.restartable !== true || Number(dock.vessels) > 0)
      throw new CloudFailure(409, 'dock_not_empty', 'dock_not_empty');
    dock.vessels = 1;
    return {ok: true, name: dock.name};
  }),
  post('invite', (body, cloud) => {
    dockOf(cloud, body.dockId);
    return {ok: true, code: 'DK7QX'};
  }),
  {
    method: 'GET',
    path: '/api/marinas/search',
    handle: ({query}, cloud) => {
      const q = (query.get('q') ?? '').toLowerCase();
      return {
        results: placesState(cloud).marinas.filter((m) => String(m.name).toLowerCase().includes(q)),
        attribution: 'Marina data © the directory',
      };
    },
  },
  post('marinas/request', () => ({ok: true})),
  {
    method: 'GET',
    path: '/api/docks/marinas/my-requests',
    handle: () => ({ok: true, requests: []}),
  },
  {
    method: 'GET',
    path: '/api/network/vessel',
    handle: ({query}, cloud) => {
      const state = placesState(cloud);
      const homeStationId = state.homeStations.get(query.get('vid') ?? '') ?? null;
      return {homeStationId, station: homeStationId ? (state.stations.get(homeStationId) ?? null) : null};
    },
  },
  {
    method: 'GET',
    path: '/api/network/stations',
    handle: ({query}, cloud) => ({
      stations: [...placesState(cloud).stations.values()].filter((s) => s.marinaId === query.get('marinaId')),
    }),
  },
  {
    method: 'GET',
    path: '/api/network/stations/:id',
    handle: ({params}, cloud) => {
      const station = placesState(cloud).stations.get(params.id as string);
      if (!station) throw new CloudFailure(404, 'station_not_found', 'station_not_found');
      return {station};
    },
  },
  {
    method: 'POST',
    path: '/api/network/home-station',
    handle: ({body}, cloud) => {
      const request = bodyOf(body);
      const state = placesState(cloud);
      if (typeof request.stationId === 'string' && !state.stations.has(request.stationId)) {
        throw new CloudFailure(404, 'station_not_found', 'station_not_found');
      }
      state.homeStations.set(String(request.vid), (request.stationId as string | null) ?? null);
      return {ok: true};
    },
  },
];
