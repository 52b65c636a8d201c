// What the vessel's marinas did about its alarms: for each marina the user belongs to that lists
// this vessel, the marina's alarm records of the vessel that its staff acknowledged in the last
// 7 days, newest acknowledgement first, for the Alerts screen's "Your marina".

import {asList, isRecord, type JsonRecord} from '../../base/json';
import {onFeedQuerySnapshot} from '../../cloud/listeners';

export interface MarinaAck {
  marinaId: string;
  marinaName: string;
  alarmId: string;
  headline: string;
  category: string;
  at: number;
  ackByName: string;
  ackAt: number;
  ackNote: string;
  resolved: boolean;
}

export const ACK_WINDOW_MS = 7 * 24 * 60 * 60 * 1000;
export const MARINA_ALARM_LIMIT = 100;
export const NOTE_LIMIT = 280;

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const time = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** The marina's acknowledged alarms of the last 7 days, as records of the marina's collection. */
export function acknowledgedAlarms(
  marina: {id: string; name: string},
  records: readonly {id: string; data: JsonRecord}[],
  now: number,
): MarinaAck[] {
  return records.flatMap(({id, data}) => {
    const at = time(data.at);
    const ackAt = time(data.ackAt);
    if (ackAt === 0 || now - (at || ackAt) > ACK_WINDOW_MS) return [];
    return [
      {
        marinaId: marina.id,
        marinaName: marina.name,
        alarmId: id,
        headline: text(data.headline),
        category: text(data.category),
        at,
        ackByName: text(data.ackByName),
        ackAt,
        ackNote: text(data.ackNote).slice(0, NOTE_LIMIT),
        resolved: data.state === 'resolved',
      },
    ];
  });
}

export const newestAckFirst = (a: MarinaAck, b: MarinaAck) => b.ackAt - a.ackAt;

/** The marina and alarm a page address asks to show ("marinaAlarm=marina:alarm"), if any. */
export function highlightedMarinaAlarm(query: string): {marinaId: string; alarmId: string} | null {
  const value = new URLSearchParams(query).get('marinaAlarm') ?? '';
  const match = /^([^:/]+)[:/]([^:/]+)$/.exec(value.trim());
  return match ? {marinaId: match[1] as string, alarmId: match[2] as string} : null;
}

/** Watches the marinas of the user that list the vessel; answers the function that stops it. */
export function watchVesselMarinas(
  uid: string,
  vid: string,
  onMarinas: (marinas: {id: string; name: string}[]) => void,
): () => void {
  return onFeedQuerySnapshot(
    {collection: 'marinas', where: [{field: 'participants', op: 'array-contains', value: uid}]},
    (snapshot) =>
      onMarinas(
        snapshot.docs.flatMap((doc) => {
          const data = doc.data();
          if (!isRecord(data) || !asList(data.vehicleIds).includes(vid)) return [];
          return [{id: doc.id, name: text(data.name)}];
        }),
      ),
    () => onMarinas([]),
  );
}

/** Watches a marina's newest 100 alarm records of the vessel. */
export function watchMarinaAlarms(
  marinaId: string,
  vid: string,
  onRecords: (records: {id: string; data: JsonRecord}[]) => void,
): () => void {
  return onFeedQuerySnapshot(
    {
      collection: `marinas/${marinaId}/alarms`,
      where: [{field: 'vid', op: '==', value: vid}],
      orderBy: {field: 'at', dir: 'desc'},
      limit: MARINA_ALARM_LIMIT,
    },
    (snapshot) =>
      onRecords(snapshot.docs.flatMap((doc) => (doc.data() ? [{id: doc.id, data: doc.data() as JsonRecord}] : []))),
    () => onRecords([]),
  );
}
