// The cloud's hub calls: the relay to the vessel's hub (a FakeHub a test connects, or 503 "no hub"),
// the rotation of a member's key, and the held valve commands of an offline hub.

import {asRecord} from '../../../base/json';
import type {FakeHub, HubRole} from '../../fake_hub';
import {CloudFailure, Reply} from '../reply';
import type {FakeCloud, Route} from '../server';
import {hubMemberKeys} from './hub_member_keys';

export interface HubArea {
  /** The hub connected to the cloud for each vessel, with the role each member has. */
  connected: Map<string, FakeHub>;
  roles: Map<string, HubRole>;
  /** Held commands by id; a test sets their state. */
  held: Map<string, Record<string, unknown>>;
  /** What a rotation answers for `pushed`. */
  pushed: boolean;
  rotations: number;
  /** The relay's 503 body while no hub is connected. */
  absentAnswer: unknown;
}

export const hubArea = (cloud: FakeCloud) =>
  cloud.area<HubArea>('hub', () => ({
    connected: new Map(),
    roles: new Map(),
    held: new Map(),
    pushed: true,
    rotations: 0,
    absentAnswer: {error: 'no hub'},
  }));

export const routes: Route[] = [
  {
    method: 'POST',
    path: '/api/hub/relay',
    handle: ({uid, body}, cloud) => {
      const call = asRecord(body);
      const vid = String(call.vid ?? '');
      const area = hubArea(cloud);
      const hub = area.connected.get(vid);
      const valve = call.path === '/api/hub/linktap/valve' && call.hold === 1;
      if (!hub) {
        if (valve) {
          const command = asRecord(call.body);
          const id = `held_${area.held.size + 1}`;
          const heldAt = Date.now();
          const record = {id, devId: command.devId, action: command.action, heldAt, until: heldAt + 600000};
          area.held.set(id, {...record, state: 'held'});
          return new Reply(202, {held: true, ...record});
        }
        return new Reply(503, area.absentAnswer);
      }
      const role = area.roles.get(`${uid}:${vid}`) ?? 'owner';
      const answer = hub.relayed(String(call.method ?? 'GET'), String(call.path ?? ''), call.body, role);
      const text = answer.body ?? '';
      return new Reply(answer.status ?? 200, text === '' ? null : JSON.parse(text));
    },
  },
  {
    method: 'POST',
    path: '/api/hub/key/rotate',
    handle: ({uid, body}, cloud) => {
      const vid = String(asRecord(body).vid ?? '');
      const area = hubArea(cloud);
      area.rotations++;
      const key = `hk_${uid}_${vid}_r${area.rotations}`;
      hubMemberKeys(cloud).set(`${uid}:${vid}`, key);
      return {key, pushed: area.pushed};
    },
  },
  {
    method: 'GET',
    path: '/api/hub/held',
    handle: ({query}, cloud) => {
      const held = hubArea(cloud).held;
      const id = query.get('id');
      if (id === null) return {holds: [...held.values()]};
      const view = held.get(id);
      if (!view) return new Reply(404, {state: 'unknown'});
      return view;
    },
  },
  {
    method: 'POST',
    path: '/api/hub/held/cancel',
    handle: ({body}, cloud) => {
      const id = String(asRecord(body).id ?? '');
      const view = hubArea(cloud).held.get(id);
      if (!view) throw new CloudFailure(404, 'not_found', 'no such held command');
      if (view.state !== 'held') return new Reply(409, {view});
      view.state = 'cancelled';
      return {cancelled: true, view};
    },
  },
];
