// An event of a marina: its title, time, place, text and RSVPs, with the vessel's own RSVP.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {ReportButton} from '../messaging/ReportDialog';
import {count, eventEnd, type PlaceEvent, rsvpMax, rsvpSummary} from './place_model';
import {rsvp} from './places_api';
import {useMyRsvp} from './use_places';

const day = (at: number) => new Date(at).toLocaleDateString([], {weekday: 'short', month: 'short', day: 'numeric'});
const clock = (at: number) => new Date(at).toLocaleTimeString([], {timeStyle: 'short'});

export function eventTimeText(event: PlaceEvent): string {
  if (event.startAt === null) return '';
  const start = event.startAt;
  const end = eventEnd(event) as number;
  const sameDay = new Date(start).toDateString() === new Date(end).toDateString();
  if (event.allDay) {
    const last = event.endAt === null ? start : end - 1;
    return new Date(start).toDateString() === new Date(last).toDateString()
      ? `${day(start)} · All day`
      : `${day(start)} – ${day(last)}`;
  }
  if (event.endAt === null || end === start) return `${day(start)} · ${clock(start)}`;
  if (sameDay) return `${day(start)} · ${clock(start)} – ${clock(end)}`;
  return `${day(start)}, ${clock(start)} – ${day(end)}, ${clock(end)}`;
}

export function EventCard({
  event,
  marinaId,
  vessel,
  mine: initial = 0,
  now = Date.now,
}: {
  event: PlaceEvent;
  marinaId: string;
  vessel: CommunityVessel;
  mine?: number;
  now?: () => number;
}) {
  const cloud = useCommunityCloud();
  const [mine, setMine] = useState(initial);
  // The RSVP the marina keeps for this vessel, from any session; it follows later changes too.
  const kept = useMyRsvp(marinaId, event.id, vessel.isDemo ? '' : vessel.vid);
  useEffect(() => {
    if (kept !== null) setMine(kept);
  }, [kept]);
  const [choosing, setChoosing] = useState<number | null>(null);
  const [line, setLine] = useState<string | null>(null);
  const ended = (eventEnd(event) ?? 0) <= now();
  const max = rsvpMax(event, mine);
  const save = (headcount: number) =>
    rsvp(vessel.vid, marinaId, event.id, headcount, cloud).then(
      (saved) => {
        setMine(saved);
        setChoosing(null);
      },
      (reason) => setLine(messageOf(reason, 'Could not save your RSVP.') || 'Could not save your RSVP.'),
    );

  return (
    <div className="glass-card community-event">
      <h4 className={event.cancelled ? 'community-cancelled' : undefined}>📅 {event.title || 'Event'}</h4>
      {event.cancelled && <p>Cancelled</p>}
      <p>{eventTimeText(event)}</p>
      {event.location && <p>📍 {event.location}</p>}
      {event.body && <p className="community-text">{event.body}</p>}
      <p className="community-note">{rsvpSummary(event)}</p>
      {event.rsvp && !event.cancelled && vessel.vid !== '' && !vessel.isDemo && (
        <div>
          {ended ? (
            <p>{mine > 0 ? `You went · ${count(mine, 'person', 'people')}. ` : ''}RSVPs are closed.</p>
          ) : choosing !== null ? (
            <div className="community-row">
              <button
                type="button"
                className="btn-secondary"
                aria-label="One fewer"
                disabled={choosing <= 1}
                onClick={() => setChoosing(choosing - 1)}
              >
                −
              </button>
              <span>{count(choosing, 'person', 'people')}</span>
              <button
                type="button"
                className="btn-secondary"
                aria-label="One more"
                disabled={choosing >= max}
                onClick={() => setChoosing(choosing + 1)}
              >
                +
              </button>
              <button type="button" className="btn-primary" onClick={() => void save(choosing)}>
                {mine > 0 ? 'Save' : 'Going'}
              </button>
              <button type="button" className="btn-secondary" onClick={() => setChoosing(null)}>
                Back
              </button>
            </div>
          ) : mine > 0 ? (
            <div className="community-row">
              <span>✅ You’re going · {count(mine, 'person', 'people')}</span>
              <button type="button" className="btn-secondary" onClick={() => setChoosing(mine)}>
                Change
              </button>
              <button type="button" className="btn-secondary" onClick={() => void save(0)}>
                Not going
              </button>
            </div>
          ) : max === 0 ? (
            <p>This event is full.</p>
          ) : (
            <button type="button" className="btn-primary" onClick={() => setChoosing(1)}>
              Going
            </button>
          )}
        </div>
      )}
      <ReportButton
        subject={{what: 'event', target: {type: 'event', marinaId, eventId: event.id}}}
        me={{vid: vessel.vid, uid: vessel.uid}}
      />
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}
