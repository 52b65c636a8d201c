// The valves' water-usage history: one document per valve and month at
// vehicles/{vid}/history/{deviceId}_{YYYY-MM}, merged by each roll-up (the larger value of an hour
// wins, events are added), and the reset that deletes a valve's documents. Crew only.

import {isRecord, type JsonRecord} from '../../../base/json';
import {myRoleOn} from '../../../vessel/roles';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

const MONTH = /^\d{4}-\d{2}$/;

function crew(cloud: FakeCloud, uid: string, vid: unknown): string {
  if (typeof vid !== 'string' || vid === '') throw new CloudFailure(400, 'bad_request', 'A vessel id is needed.');
  const vessel = cloud.documents.peek(uid, `vehicles/${vid}`);
  if (!vessel || myRoleOn(vessel, uid) === null)
    throw new CloudFailure(403, 'forbidden', 'You are not crew on this vessel.');
  return vid;
}

const deviceOf = (value: unknown) => {
  if (typeof value !== 'string' || value === '') throw new CloudFailure(400, 'bad_request', 'A device id is needed.');
  return value.replace(/\//g, '_');
};

export const historyPath = (vid: string, deviceId: string, month: string) =>
  `vehicles/${vid}/history/${deviceId.replace(/\//g, '_')}_${month}`;

export const routes: Route[] = [
  {
    method: 'PUT',
    path: '/api/history/rollup',
    handle: ({uid, body}, cloud) => {
      const request = isRecord(body) ? body : {};
      const vid = crew(cloud, uid, request.vid);
      const deviceId = deviceOf(request.deviceId);
      const month = String(request.month ?? '');
      if (!MONTH.test(month)) throw new CloudFailure(400, 'bad_request', 'A month is needed.');
      const path = historyPath(vid, deviceId, month);
      const before = cloud.documents.peek(uid, path) ?? {};
      const usageL: JsonRecord = {...(isRecord(before.usageL) ? before.usageL : {})};
      for (const [hour, litres] of Object.entries(isRecord(request.usageL) ? request.usageL : {})) {
        if (typeof litres === 'number') usageL[hour] = Math.max(Number(usageL[hour] ?? 0), litres);
      }
      const events = {
        ...(isRecord(before.events) ? before.events : {}),
        ...(isRecord(request.events) ? request.events : {}),
      };
      cloud.documents.write(path, {...before, vid, deviceId, month, usageL, events});
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/history/rollup/reset',
    handle: ({uid, body}, cloud) => {
      const request = isRecord(body) ? body : {};
      const vid = crew(cloud, uid, request.vid);
      const deviceId = deviceOf(request.deviceId);
      const mine = cloud.documents
        .list(uid, `vehicles/${vid}/history`)
        .filter(({path}) => path.slice(path.lastIndexOf('/') + 1).startsWith(`${deviceId}_`));
      for (const {path} of mine) cloud.documents.write(path, null);
      return {ok: true, cloudDocsDeleted: mine.length};
    },
  },
];
