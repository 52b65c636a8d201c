// "I'm away": the vessel's future away windows at its marina, withdrawn at a second ask, and marking
// a new one so that staff may offer the seasonal slip meanwhile.

import {useCallback, useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import {ServiceError} from '../frame/service_call';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {CancelConfirm} from './CancelConfirm';
import {awayProblem} from './slip_request';
import {rangeText, todayOf} from './stay_dates';
import type {Stay} from './stays';
import {cancelAway, markAway, myStays} from './stays_api';

export function AwayWindows({
  vessel,
  marina,
  now = Date.now,
}: {
  vessel: CommunityVessel;
  marina: {id: string; name: string};
  now?: () => number;
}) {
  const cloud = useCommunityCloud();
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [windows, setWindows] = useState<Stay[]>([]);
  const [refused, setRefused] = useState<string | null>(null);
  const [line, setLine] = useState<string | null>(null);
  const [asking, setAsking] = useState<string | null>(null);
  const today = todayOf(now());
  const year = new Date(now()).getFullYear();
  const load = useCallback(
    () =>
      myStays(vessel.vid, cloud).then(
        (list) => setWindows(list.filter((s) => s.state === 'away' && s.marinaId === marina.id && s.depart > today)),
        () => setWindows([]),
      ),
    [vessel.vid, marina.id, cloud, today],
  );
  useEffect(() => {
    void load();
  }, [load]);
  const mark = async () => {
    const problem = awayProblem(from, to, today);
    if (problem) {
      setLine(problem);
      return;
    }
    try {
      await markAway(vessel.vid, marina.id, from, to, cloud);
      setLine(`${marina.name} can offer your slip for ${rangeText(from, to, year)}.`);
      setFrom('');
      setTo('');
      await load();
    } catch (reason) {
      if (reason instanceof ServiceError && (reason.status === 403 || reason.status === 404)) {
        setRefused(reason.serviceError || `Only the seasonal holder of a slip at ${marina.name} can mark it away.`);
      } else setLine(messageOf(reason, 'Something went wrong.'));
    }
  };
  return (
    <div className="glass-card">
      <h3>I’m away</h3>
      <p className="community-note">
        Leaving your seasonal slip for a while? Tell {marina.name} and staff can offer it to visiting boats while you
        are gone.
      </p>
      {windows.map((w) => (
        <div key={w.id} className="community-row">
          <span>Away {rangeText(w.arrive, w.depart, year, w.nights)}</span>
          <CancelConfirm
            open={asking === w.id}
            onOpen={() => setAsking(w.id)}
            onClose={() => setAsking(null)}
            askText="Withdraw"
            yesText="Yes, withdraw"
            cancel={() => cancelAway(vessel.vid, marina.id, w.id, cloud)}
            onCancelled={() => {
              setLine('Away window withdrawn.');
              void load();
            }}
            onFailed={() => setLine('Could not cancel that.')}
          />
        </div>
      ))}
      {refused ? (
        <p>{refused}</p>
      ) : (
        <>
          <label>
            Away from
            <input
              type="date"
              className="form-input"
              min={today}
              value={from}
              onChange={(e) => setFrom(e.target.value)}
            />
          </label>
          <label>
            Back on
            <input
              type="date"
              className="form-input"
              min={from || today}
              value={to}
              onChange={(e) => setTo(e.target.value)}
            />
          </label>
          <button type="button" className="btn-primary" onClick={() => void mark()}>
            Mark away
          </button>
        </>
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}
