// The cloud's calls for routers: a router agent's management key and its queue of commands, the
// device tokens it is enrolled with, and the copy of a router's admin sign-in kept for the
// vessel's co-owners. Their state is the area's (routersArea), which a test seeds and reads.

import {isRecord} from '../../../base/json';
import {CloudFailure, Reply} from '../reply';
import type {FakeCloud, Route} from '../server';

export class RoutersArea {
  /** "vid/deviceId" → the router's management key. */
  readonly mgmtKeys = new Map<string, string>();
  /** Commands queued for routers out of reach. */
  readonly queued: {vid: string; deviceId: string; cmd: string}[] = [];
  /** Device tokens minted, in order, and those revoked. */
  readonly minted: {vid: string; deviceId: string; token: string}[] = [];
  readonly revoked: {vid: string; deviceId: string}[] = [];
  /** "vid/deviceId" → the router's admin sign-in. */
  readonly credentials = new Map<string, {username: string; password: string}>();
  /** "vid/deviceId" → the router's data use this cycle, in KB. */
  readonly usage = new Map<string, {cycle: number; cellular: number; wifi: number; wired: number}>();
  private tokens = 0;

  nextToken(): string {
    this.tokens += 1;
    return `dtok-${this.tokens}`;
  }
}

export const routersArea = (cloud: FakeCloud) => cloud.area('routers', () => new RoutersArea());

function vesselDevice(query: URLSearchParams): string {
  const vid = query.get('vid');
  const device = query.get('device');
  if (!vid || !device) throw new CloudFailure(400, 'bad_request', 'vid and device are required.');
  return `${vid}/${device}`;
}

function bodyOf<K extends string>(body: unknown, ...names: K[]): Record<K, string> {
  if (!isRecord(body)) throw new CloudFailure(400, 'bad_request', 'A JSON object is required.');
  const out = {} as Record<K, string>;
  for (const name of names) {
    const value = body[name];
    if (typeof value !== 'string') throw new CloudFailure(400, 'bad_request', `${name} is required.`);
    out[name] = value;
  }
  return out;
}

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/hub-lite/mgmt-key',
    handle: ({query}, cloud) => {
      const key = routersArea(cloud).mgmtKeys.get(vesselDevice(query));
      if (key === undefined) throw new CloudFailure(404, 'not_found', 'This router has no management key.');
      return {key};
    },
  },
  {
    method: 'POST',
    path: '/api/hub-lite/command',
    handle: ({body}, cloud) => {
      const {vid, deviceId, cmd} = bodyOf(body, 'vid', 'deviceId', 'cmd');
      const area = routersArea(cloud);
      area.queued.push({vid, deviceId, cmd});
      return {ok: true, pending: area.queued.filter((q) => q.vid === vid && q.deviceId === deviceId).length};
    },
  },
  {
    method: 'POST',
    path: '/api/hub-lite/enroll',
    handle: ({body}, cloud) => {
      const {vid, deviceId} = bodyOf(body, 'vid', 'deviceId');
      const area = routersArea(cloud);
      const token = area.nextToken();
      area.minted.push({vid, deviceId, token});
      return {token};
    },
  },
  {
    method: 'DELETE',
    path: '/api/hub-lite/enroll',
    handle: ({query}, cloud) => {
      const [vid, deviceId] = vesselDevice(query).split('/') as [string, string];
      routersArea(cloud).revoked.push({vid, deviceId});
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/netcred',
    handle: ({body}, cloud) => {
      const {vid, deviceId, username, password} = bodyOf(body, 'vid', 'deviceId', 'username', 'password');
      routersArea(cloud).credentials.set(`${vid}/${deviceId}`, {username, password});
      return {ok: true};
    },
  },
  {
    method: 'GET',
    path: '/api/netcred',
    handle: ({query}, cloud) => {
      const found = routersArea(cloud).credentials.get(vesselDevice(query));
      return found ?? new Reply(404, {error: 'No sign-in is kept for this router.'});
    },
  },
  {
    method: 'GET',
    path: '/api/wanusage',
    handle: ({query}, cloud) => {
      const usage = routersArea(cloud).usage.get(vesselDevice(query));
      return usage ? {usage} : {};
    },
  },
  {
    method: 'DELETE',
    path: '/api/netcred',
    handle: ({query}, cloud) => {
      routersArea(cloud).credentials.delete(vesselDevice(query));
      return {ok: true};
    },
  },
];
