// The hub member keys: each member of a vessel gets one opaque key for its hub, the same on every
// ask until a test replaces it (as a rotation elsewhere would).

import {asList} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

/** The keys by "uid:vid"; a test may set one to stand for a key the hub already knows. */
export const hubMemberKeys = (cloud: FakeCloud) => cloud.area('hubMemberKeys', () => new Map<string, string>());

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/hub/key',
    handle: ({uid, query}, cloud) => {
      const vid = query.get('vid') ?? '';
      const vessel = cloud.documents.peek(uid, `vehicles/${vid}`);
      if (!vessel || !asList(vessel.allowedUsers).includes(uid)) {
        throw new CloudFailure(403, 'forbidden', 'You are not crew on this vessel.');
      }
      const keys = hubMemberKeys(cloud);
      const name = `${uid}:${vid}`;
      if (!keys.has(name)) keys.set(name, `hk_${uid}_${vid}`);
      return {key: keys.get(name)};
    },
  },
];
