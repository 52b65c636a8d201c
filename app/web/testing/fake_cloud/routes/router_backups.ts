// The routers' configuration backups kept with the vessel: one record (a JSON text) per router,
// the newest sent replacing the one before.

import {asRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

/** The records by vessel, then by router id; a test seeds older or newer ones. */
export const routerBackups = (cloud: FakeCloud) =>
  cloud.area('routerBackups', () => new Map<string, Record<string, string>>());

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/routerbackup',
    handle: ({query}, cloud) => ({backups: routerBackups(cloud).get(query.get('vid') ?? '') ?? {}}),
  },
  {
    method: 'POST',
    path: '/api/routerbackup',
    handle: ({body}, cloud) => {
      const {vid, deviceId, backup} = asRecord(body);
      if (typeof vid !== 'string' || typeof deviceId !== 'string' || typeof backup !== 'string') {
        throw new CloudFailure(400, 'invalid', 'vid, deviceId and backup are required');
      }
      const store = routerBackups(cloud);
      store.set(vid, {...(store.get(vid) ?? {}), [deviceId]: backup});
      return {ok: true};
    },
  },
];
