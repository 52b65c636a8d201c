// Deleting an account's data: DELETE /api/me only describes the deletion unless asked with
// dryRun=false; it refuses while the account owns a vessel other people are aboard, and otherwise
// deletes the vessels the account alone is on, takes it off the others and drops its document.

import {isRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

const users = (data: JsonRecord) =>
  Array.isArray(data.allowedUsers) ? data.allowedUsers.filter((u): u is string => typeof u === 'string') : [];

function vesselsOf(cloud: FakeCloud, uid: string) {
  return cloud.documents
    .readable(uid)
    .filter(({path, data}) => /^vehicles\/[^/]+$/.test(path) && users(data).includes(uid));
}

export const routes: Route[] = [
  {
    method: 'DELETE',
    path: '/api/me',
    handle: ({uid, query}, cloud) => {
      const mine = vesselsOf(cloud, uid);
      if (query.get('dryRun') !== 'false') return {dryRun: true, vessels: mine.length};
      if (mine.some(({data}) => data.owner === uid && users(data).some((u) => u !== uid))) {
        throw new CloudFailure(412, 'precondition_failed', 'You still own a vessel other people are aboard.');
      }
      for (const {path, data} of mine) {
        if (users(data).every((u) => u === uid)) {
          for (const doc of cloud.documents.readable(uid))
            if (doc.path.startsWith(`${path}/`)) cloud.documents.write(doc.path, null);
          cloud.documents.write(path, null);
          continue;
        }
        const members = isRecord(data.members) ? {...data.members} : {};
        delete members[uid];
        cloud.documents.write(path, {...data, allowedUsers: users(data).filter((u) => u !== uid), members});
      }
      cloud.documents.write(`users/${uid}`, null);
      return {dryRun: false, deleted: true};
    },
  },
];
