// The cloud's custody of each vessel's secrets: the device password, the vessel's Wi-Fi and the
// webhook secret (read only). Only the owner and co-owners of the vessel's document get them.

import {asRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

export interface SecretsArea {
  devicePasswords: Map<string, string>;
  wifi: Map<string, {ssid: string; password: string}>;
  webhookSecrets: Map<string, string>;
}

export const secretsArea = (cloud: FakeCloud) =>
  cloud.area<SecretsArea>('vesselSecrets', () => ({
    devicePasswords: new Map(),
    wifi: new Map(),
    webhookSecrets: new Map(),
  }));

function vidOf(value: unknown): string {
  if (typeof value !== 'string' || value === '') throw new CloudFailure(400, 'invalid', 'vid is required');
  return value;
}

/** The owner and co-owners of the vessel may see its secrets; anybody else is refused. */
function allowed(cloud: FakeCloud, uid: string, vid: string): void {
  const vessel = cloud.documents.peek(uid, `vehicles/${vid}`) ?? {};
  const members = asRecord(vessel.members);
  const role = asRecord(members[uid]).role;
  if (vessel.owner !== uid && role !== 'coowner') throw new CloudFailure(403, 'forbidden', 'not allowed');
}

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/devicepw',
    handle: ({uid, query}, cloud) => {
      const vid = vidOf(query.get('vid'));
      allowed(cloud, uid, vid);
      return {password: secretsArea(cloud).devicePasswords.get(vid) ?? ''};
    },
  },
  {
    method: 'POST',
    path: '/api/devicepw',
    handle: ({uid, body}, cloud) => {
      const {vid, password} = asRecord(body);
      allowed(cloud, uid, vidOf(vid));
      if (typeof password !== 'string' || password === '') throw new CloudFailure(400, 'invalid', 'password');
      secretsArea(cloud).devicePasswords.set(vid as string, password);
      return {ok: true};
    },
  },
  {
    method: 'GET',
    path: '/api/wificred',
    handle: ({uid, query}, cloud) => {
      const vid = vidOf(query.get('vid'));
      allowed(cloud, uid, vid);
      return secretsArea(cloud).wifi.get(vid) ?? {ssid: '', password: ''};
    },
  },
  {
    method: 'POST',
    path: '/api/wificred',
    handle: ({uid, body}, cloud) => {
      const {vid, ssid, password} = asRecord(body);
      allowed(cloud, uid, vidOf(vid));
      secretsArea(cloud).wifi.set(vid as string, {ssid: String(ssid ?? ''), password: String(password ?? '')});
      return {ok: true};
    },
  },
  {
    method: 'DELETE',
    path: '/api/wificred',
    handle: ({uid, query}, cloud) => {
      const vid = vidOf(query.get('vid'));
      allowed(cloud, uid, vid);
      secretsArea(cloud).wifi.delete(vid);
      return {ok: true};
    },
  },
  {
    method: 'GET',
    path: '/api/webhooksecret',
    handle: ({uid, query}, cloud) => {
      const vid = vidOf(query.get('vid'));
      allowed(cloud, uid, vid);
      const secret = secretsArea(cloud).webhookSecrets.get(vid);
      if (secret === undefined) throw new CloudFailure(404, 'not_found', 'no secret yet');
      return {secret};
    },
  },
];
