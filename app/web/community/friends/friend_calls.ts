// What the friends area's cloud calls share: their options (who asks, and when, the session's user
// and the clock by default) and a collection query through the cloud's read path.

import {cloudRead} from '../../cloud/cloud_read';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {cloudSession} from '../../cloud/session';

export type Options = CloudCallOptions & {uid?: string | null; now?: number};

export const me = (options: Options) => (options.uid !== undefined ? options.uid : cloudSession().uid());
export const now = (options: Options) => options.now ?? Date.now();

export async function query(collection: string, where: [string, '==', unknown][], options: CloudCallOptions) {
  const snapshot = await cloudRead.getDocs(
    {collection, where: where.map(([field, op, value]) => ({field, op, value}))},
    options,
  );
  return snapshot.docs.map((doc) => ({id: doc.id, data: doc.data() ?? {}}));
}
