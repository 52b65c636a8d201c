// "My stays": the vessel's slip requests, stays and away windows, the service's list followed by
// the marinas' live records, with cancelling and withdrawing, and the way to the services of a
// stay that covers today.

import {useCallback, useEffect, useState} from 'react';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {CancelConfirm} from './CancelConfirm';
import {rangeText, todayOf} from './stay_dates';
import {STAY_TONES, type Stay, stayLabel, stayOrder} from './stays';
import {cancelAway, cancelStay, myStays} from './stays_api';
import {useLiveStays} from './stays_records';

export function MyStays({vessel, go, now = Date.now}: {vessel: CommunityVessel; go: GoSocial; now?: () => number}) {
  const cloud = useCommunityCloud();
  const [stays, setStays] = useState<Stay[] | null>(null);
  const [line, setLine] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [asking, setAsking] = useState<string | null>(null);
  const load = useCallback(
    () =>
      myStays(vessel.vid, cloud).then(
        (list) => {
          setStays(stayOrder(list));
          setFailed(false);
        },
        () => {
          // A failed load is said as such, not shown as a vessel without stays.
          setStays((known) => known ?? []);
          setFailed(true);
          setLine('Could not load your stays.');
        },
      ),
    [vessel.vid, cloud],
  );
  useEffect(() => {
    void load();
  }, [load]);
  const shown = useLiveStays(stays, vessel.vid);
  const today = todayOf(now());
  const year = new Date(now()).getFullYear();

  return (
    <div className="community-stays">
      <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'home'})}>
        ‹ Home Port
      </button>
      <h2>My stays</h2>
      {shown === null && <p>Loading…</p>}
      {shown?.length === 0 && !failed && (
        <p>No slip requests yet. A marina that takes visiting boats offers “Request a slip” on its page.</p>
      )}
      {shown?.map((stay) => {
        const away = stay.state === 'away';
        const cancellable = stay.state === 'requested' || stay.state === 'confirmed' || away;
        const covering =
          (stay.state === 'confirmed' || stay.state === 'arrived') && stay.arrive <= today && today < stay.depart;
        return (
          <div key={stay.id} className="glass-card">
            <p>⚓ {stay.marinaName || 'Marina'}</p>
            <span className={`status-chip community-tone-${STAY_TONES[stay.state]}`}>{stayLabel(stay)}</span>
            <p>{rangeText(stay.arrive, stay.depart, year, stay.nights)}</p>
            {stay.declineReason && <p className="community-text">“{stay.declineReason}”</p>}
            {covering && (
              <button
                type="button"
                className="btn-secondary"
                onClick={() => go({segment: 'port', page: 'services', marinaId: stay.marinaId})}
              >
                Services
              </button>
            )}
            {cancellable && (
              <CancelConfirm
                open={asking === stay.id}
                onOpen={() => setAsking(stay.id)}
                onClose={() => setAsking(null)}
                askText={away ? 'Withdraw' : 'Cancel'}
                question={away ? 'Withdraw this away window?' : 'Cancel this request?'}
                yesText={away ? 'Yes, withdraw' : 'Yes, cancel'}
                cancel={() =>
                  away
                    ? cancelAway(vessel.vid, stay.marinaId, stay.id, cloud)
                    : cancelStay(vessel.vid, stay.marinaId, stay.id, cloud)
                }
                onCancelled={() => {
                  setLine(away ? 'Away window withdrawn.' : 'Request cancelled.');
                  void load();
                }}
                onFailed={() => setLine('Could not cancel that.')}
              />
            )}
          </div>
        );
      })}
      {line && <ResultLine text={line} />}
    </div>
  );
}
