// What the cloud tells of a vessel's connectivity: when its hub was last heard, and the uplink
// state log of its routers for a range. A test sets both per vessel.

import type {JsonRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

export const connectivity = (cloud: FakeCloud) =>
  cloud.area('connectivity', () => ({
    /** The hub's last-heard time by vessel. */
    heardAt: new Map<string, number>(),
    /** The uplink log by "vid|window". */
    logs: new Map<string, JsonRecord>(),
  }));

const vesselOf = (cloud: FakeCloud, uid: string, vid: string | null): string => {
  if (!vid || !cloud.documents.peek(uid, `vehicles/${vid}`))
    throw new CloudFailure(403, 'forbidden', 'Not your vessel.');
  return vid;
};

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/hub/online',
    handle: ({uid, query}, cloud) => {
      const vid = vesselOf(cloud, uid, query.get('vid'));
      const heard = connectivity(cloud).heardAt.get(vid);
      return heard === undefined ? {online: false} : {online: true, lastHeardAt: heard};
    },
  },
  {
    method: 'GET',
    path: '/api/vessel/wan-state-log',
    handle: ({uid, query}, cloud) => {
      const vid = vesselOf(cloud, uid, query.get('vid'));
      return connectivity(cloud).logs.get(`${vid}|${query.get('window')}`) ?? {uptime: {}, edges: [], priorEdges: []};
    },
  },
];
