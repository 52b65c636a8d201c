// The place service (`/api/docks/{operation}`): RSVPs, stays and marina services, enough for the
// screens' tests. A test puts the marina's services, the vessel's stays and requests in
// `placesState` and reads back what was sent; an operation it does not know answers as the real
// service does for a route it lacks.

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
  }));

const bodyOf = (body: unknown): JsonRecord => (isRecord(body) ? body : {});

const post = (op: string, answer: (body: JsonRecord, cloud: FakeCloud) => unknown): Route => ({
  method: 'POST',
  path: `/api/docks/${op}`,
  handle: ({body}, cloud) => {
    const request = bodyOf(body);
    placesState(cloud).sent.push({op, body: request});
    return answer(request, cloud);
  },
});

export const routes: Route[] = [
  post('events/rsvp', (body, cloud) => {
    placesState(cloud).rsvps.set(String(body.eventId), Number(body.headcount));
    return {ok: true, headcount: body.headcount};
  }),
  post('stays/request', () => ({ok: true})),
  post('stays/cancel', (body, cloud) => {
    const state = placesState(cloud);
    state.stays = state.stays.map((s) => (s.id === body.stayId ? {...s, state: 'cancelled'} : s));
    return {ok: true};
  }),
  post('stays/away-cancel', () => ({ok: true})),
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
