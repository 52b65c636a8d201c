// "Your marina" on the Alerts screen: the vessel's alarms that the staff of its marinas
// acknowledged in the last 7 days, with who did and their note, shown as text. Absent when there
// is nothing to show. An alarm named by the page address is highlighted and scrolled into view.

import {useCallback, useEffect, useRef, useState} from 'react';

import {formatDateTime, formatTime} from '../../vessel/time';
import {
  acknowledgedAlarms,
  highlightedMarinaAlarm,
  type MarinaAck,
  newestAckFirst,
  watchMarinaAlarms,
  watchVesselMarinas,
} from './marina_acks';
import {acknowledgedBy, MARINA, YOUR_MARINA} from './texts';

const clock24 = (ms: number) => formatTime(ms, {hour: '2-digit', minute: '2-digit', hourCycle: 'h23'});
const when = (ms: number) =>
  formatDateTime(ms, {month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23'});

function MarinaAlarms({
  marina,
  vid,
  now,
  onAcks,
}: {
  marina: {id: string; name: string};
  vid: string;
  now: number;
  onAcks: (marinaId: string, acks: MarinaAck[] | null) => void;
}) {
  const [records, setRecords] = useState<{id: string; data: Record<string, unknown>}[]>([]);
  useEffect(() => watchMarinaAlarms(marina.id, vid, setRecords), [marina.id, vid]);
  useEffect(() => onAcks(marina.id, acknowledgedAlarms(marina, records, now)), [marina, records, now, onAcks]);
  useEffect(() => () => onAcks(marina.id, null), [marina.id, onAcks]);
  return null;
}

function AckLine({ack, highlighted}: {ack: MarinaAck; highlighted: boolean}) {
  const line = useRef<HTMLLIElement>(null);
  useEffect(() => {
    if (highlighted) line.current?.scrollIntoView?.({block: 'center'});
  }, [highlighted]);
  const note = ack.ackNote ? ` — '${ack.ackNote}'` : '';
  return (
    <li ref={line} className={highlighted ? 'marina-ack highlighted' : 'marina-ack'}>
      <div>
        <strong>{ack.headline || ack.category}</strong>
        {ack.at > 0 && ` · ${when(ack.at)}`}
      </div>
      <div>{`✅ ${acknowledgedBy(ack.marinaName || MARINA, clock24(ack.ackAt))}${note}${ack.resolved ? ' · resolved' : ''}`}</div>
    </li>
  );
}

export function MarinaAcksCard({uid, vid, now, query}: {uid: string | null; vid: string; now: number; query: string}) {
  const [marinas, setMarinas] = useState<{id: string; name: string}[]>([]);
  const [acks, setAcks] = useState<Record<string, MarinaAck[]>>({});
  useEffect(() => {
    setMarinas([]);
    if (!uid || vid === '') return;
    return watchVesselMarinas(uid, vid, setMarinas);
  }, [uid, vid]);
  const onAcks = useCallback((marinaId: string, found: MarinaAck[] | null) => {
    setAcks((before) => {
      const next = {...before};
      if (found === null) delete next[marinaId];
      else next[marinaId] = found;
      return next;
    });
  }, []);
  const highlight = highlightedMarinaAlarm(query);
  const shown = marinas.flatMap((marina) => acks[marina.id] ?? []).sort(newestAckFirst);
  return (
    <>
      {marinas.map((marina) => (
        <MarinaAlarms key={marina.id} marina={marina} vid={vid} now={now} onAcks={onAcks} />
      ))}
      {shown.length > 0 && (
        <section className="glass-card alerts-section" aria-label={YOUR_MARINA}>
          <h2>{YOUR_MARINA}</h2>
          <ul className="alerts-list">
            {shown.map((ack) => (
              <AckLine
                key={`${ack.marinaId}/${ack.alarmId}`}
                ack={ack}
                highlighted={highlight?.marinaId === ack.marinaId && highlight.alarmId === ack.alarmId}
              />
            ))}
          </ul>
        </section>
      )}
    </>
  );
}
