// The cloud's station service for LoRa sensors: the product's own sensors (added by DevEUI), other
// sensors (DevEUI, catalog model and AppKey), each registered to one vessel, listed, renamed,
// removed, and an outlet's relay command. `lora(cloud).available = false` is a cloud without the
// routes ("unknown route"); the catalog is public.

import {isRecord, type JsonRecord} from '../../../base/json';
import {myRoleOn, ownerOf} from '../../../vessel/roles';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

export interface FakeLoraSensor extends JsonRecord {
  devEui: string;
  name: string;
  catalogId: string;
  joined: boolean;
}

export const lora = (cloud: FakeCloud) =>
  cloud.area('lora', () => ({
    available: true,
    /** The product's own sensors, which join without keys. */
    ours: new Set<string>(['A84041000181F00D']),
    catalog: [
      {
        catalogId: 'dragino-lds02',
        vendor: 'Dragino',
        model: 'LDS02',
        role: 'door',
        label: 'Door sensor',
        lorawan: '1.0.3',
      },
      {catalogId: 'milesight-em300', vendor: 'Milesight', model: 'EM300-SLD', role: 'flood', label: 'Leak sensor'},
      {catalogId: 'tracker-1', vendor: 'Any', model: 'T1', role: 'tracker', label: 'Tracker'},
    ] as JsonRecord[],
    /** Sensors by vessel, by DevEUI. */
    vessels: new Map<string, Map<string, FakeLoraSensor>>(),
  }));

const sensorsOf = (cloud: FakeCloud, vid: string) => {
  const area = lora(cloud);
  let sensors = area.vessels.get(vid);
  if (!sensors) {
    sensors = new Map();
    area.vessels.set(vid, sensors);
  }
  return sensors;
};

function gate(cloud: FakeCloud, uid: string, vid: unknown, coownerOnly: boolean, admin = false): string {
  if (!lora(cloud).available) throw new CloudFailure(404, 'not_found', 'unknown route');
  if (typeof vid !== 'string' || vid === '') throw new CloudFailure(400, 'bad_request', 'missing or invalid vid');
  if (vid === 'demo-vehicle') throw new CloudFailure(403, 'forbidden', 'The demo vessel is read-only');
  const vessel = cloud.documents.peek(uid, `vehicles/${vid}`);
  const role = vessel ? myRoleOn(vessel, uid) : null;
  const owner = vessel ? ownerOf(vessel) === uid : false;
  const allowed =
    owner ||
    role === 'coowner' ||
    (!coownerOnly && (role === 'control' || role === 'admin')) ||
    (admin && role === 'admin');
  if (!allowed) throw new CloudFailure(403, 'forbidden', 'forbidden: role');
  return vid;
}

const bodyOf = (body: unknown): JsonRecord => (isRecord(body) ? body : {});

function findSensor(cloud: FakeCloud, vid: string, devEui: unknown): FakeLoraSensor {
  const sensor = typeof devEui === 'string' ? sensorsOf(cloud, vid).get(devEui) : undefined;
  if (!sensor) throw new CloudFailure(404, 'no_such_device', 'no_such_device');
  return sensor;
}

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/station/v1/catalog',
    public: true,
    handle: (_request, cloud) => ({catalog: lora(cloud).catalog}),
  },
  {
    method: 'POST',
    path: '/api/docks/lora/add',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = gate(cloud, uid, request.vid, true);
      const devEui = typeof request.devEui === 'string' ? request.devEui : '';
      if (!/^[0-9A-F]{16}$/.test(devEui)) throw new CloudFailure(400, 'bad_request', 'devEui_invalid');
      for (const sensors of lora(cloud).vessels.values()) {
        if (sensors.has(devEui)) throw new CloudFailure(409, 'conflict', 'already_added');
      }
      const ours = lora(cloud).ours.has(devEui);
      let catalogId = 'saltwhistler';
      if (request.catalogId === undefined) {
        if (!ours) throw new CloudFailure(404, 'not_found', 'not_ours');
      } else {
        if (ours) throw new CloudFailure(409, 'conflict', 'scan_to_add');
        const entry = lora(cloud).catalog.find((e) => e.catalogId === request.catalogId);
        if (!entry) throw new CloudFailure(400, 'bad_request', 'unknown_catalog_id');
        if (entry.role === 'tracker') throw new CloudFailure(400, 'bad_request', 'tracker_not_for_boats');
        if (/^0+$|^(01)+$/.test(String(request.appKey))) throw new CloudFailure(400, 'bad_request', 'weak_app_key');
        catalogId = String(request.catalogId);
      }
      sensorsOf(cloud, vid).set(devEui, {
        devEui,
        name: typeof request.name === 'string' ? request.name : '',
        catalogId,
        joined: false,
      });
      return {ok: true, devEui};
    },
  },
  {
    method: 'GET',
    path: '/api/docks/lora/list',
    handle: ({uid, query}, cloud) => {
      const vid = gate(cloud, uid, query.get('vid'), false);
      return {sensors: [...sensorsOf(cloud, vid).values()]};
    },
  },
  {
    method: 'POST',
    path: '/api/docks/lora/rename',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = gate(cloud, uid, request.vid, true, true);
      findSensor(cloud, vid, request.devEui).name = String(request.name);
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/docks/lora/remove',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = gate(cloud, uid, request.vid, true, true);
      findSensor(cloud, vid, request.devEui);
      sensorsOf(cloud, vid).delete(String(request.devEui));
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/docks/lora/relay',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = gate(cloud, uid, request.vid, false);
      const sensor = findSensor(cloud, vid, request.devEui);
      if (!isRecord(sensor.relay)) throw new CloudFailure(400, 'bad_request', 'not_switchable');
      const now = Date.now();
      sensor.relay = {
        ...sensor.relay,
        command: {
          id: `cmd-${now}`,
          want: request.on === true ? 'on' : 'off',
          state: 'pending',
          requestedAt: now,
          expiresAt: now + 3600000,
        },
      };
      return {relay: sensor.relay};
    },
  },
  {
    method: 'GET',
    path: '/api/docks/lora/relay',
    handle: ({uid, query}, cloud) => {
      const vid = gate(cloud, uid, query.get('vid'), false);
      return {relay: findSensor(cloud, vid, query.get('devEui')).relay ?? null};
    },
  },
];
