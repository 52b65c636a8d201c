// "My stays": the vessel's slip requests, stays and away windows, with cancelling and withdrawing;
// and the slip-request form of a marina that takes visiting boats.

import {useCallback, useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import {ServiceError} from '../frame/service_call';
import type {SocialRoute} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {CancelConfirm} from './CancelConfirm';
import {awayProblem, type SlipRequest, slipRequestBody, slipRequestProblem} from './slip_request';
import {rangeText, todayOf} from './stay_dates';
import {STAY_TONES, type Stay, stayLabel, stayOrder} from './stays';
import {cancelAway, cancelStay, markAway, myStays, requestStay} from './stays_api';
import {useLiveStays} from './stays_records';

type Go = (route: SocialRoute) => void;

export function MyStays({vessel, go, now = Date.now}: {vessel: CommunityVessel; go: Go; now?: () => number}) {
  const cloud = useCommunityCloud();
  const [stays, setStays] = useState<Stay[] | null>(null);
  const [line, setLine] = useState<string | null>(null);
  const [asking, setAsking] = useState<string | null>(null);
  const load = useCallback(
    () =>
      myStays(vessel.vid, cloud).then(
        (list) => setStays(stayOrder(list)),
        () => {
          setStays([]);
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
      {shown?.length === 0 && (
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

const POWER = [
  {value: '', label: 'No preference'},
  {value: '30A', label: '30 A'},
  {value: '50A', label: '50 A'},
  {value: '100A', label: '100 A'},
  {value: 'none', label: 'No power needed'},
] as const;

export function SlipRequestForm({
  vessel,
  marina,
  contact,
  go,
  now = Date.now,
}: {
  vessel: CommunityVessel;
  marina: {id: string; name: string};
  contact: {name: string; phone: string; email: string};
  go: Go;
  now?: () => number;
}) {
  const cloud = useCommunityCloud();
  const [form, setForm] = useState<SlipRequest>({
    arrive: '',
    depart: '',
    power: '',
    notes: '',
    contactName: contact.name,
    contactPhone: contact.phone,
    contactEmail: contact.email,
  });
  const [line, setLine] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const today = todayOf(now());
  const set = (key: keyof SlipRequest) => (e: {target: {value: string}}) => setForm({...form, [key]: e.target.value});
  const send = async () => {
    const problem = slipRequestProblem(form, today);
    if (problem) {
      setLine(problem);
      return;
    }
    try {
      await requestStay(slipRequestBody(vessel.vid, marina.id, form), cloud);
      setSent(true);
      setLine(
        `Request sent to ${marina.name} for ${rangeText(form.arrive, form.depart, new Date(now()).getFullYear())}. You will be notified when the marina answers.`,
      );
    } catch (reason) {
      setLine(messageOf(reason, 'Could not send the request.') || 'Could not send the request.');
    }
  };
  return (
    <div className="glass-card">
      <h3>Request a slip</h3>
      <p className="community-note">
        {marina.name} sees your vessel’s name, length, beam and draft from its profile, and the contact below.
      </p>
      <label>
        Arrive
        <input type="date" className="form-input" min={today} value={form.arrive} onChange={set('arrive')} />
      </label>
      <label>
        Depart
        <input
          type="date"
          className="form-input"
          min={form.arrive || today}
          value={form.depart}
          onChange={set('depart')}
        />
      </label>
      {form.arrive !== '' && form.depart > form.arrive && (
        <p className="community-note">{rangeText(form.arrive, form.depart, new Date(now()).getFullYear())}</p>
      )}
      <label>
        Shore power
        <select className="form-input" value={form.power ?? ''} onChange={set('power')}>
          {POWER.map((p) => (
            <option key={p.value} value={p.value}>
              {p.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        Notes for the marina
        <textarea className="form-input" maxLength={1000} value={form.notes} onChange={set('notes')} />
      </label>
      <fieldset>
        <legend>Contact</legend>
        <input
          className="form-input"
          aria-label="Name"
          maxLength={80}
          value={form.contactName}
          onChange={set('contactName')}
        />
        <input
          className="form-input"
          aria-label="Phone"
          maxLength={32}
          value={form.contactPhone}
          onChange={set('contactPhone')}
        />
        <input
          className="form-input"
          aria-label="E-mail"
          maxLength={254}
          value={form.contactEmail}
          onChange={set('contactEmail')}
        />
      </fieldset>
      {!sent && (
        <button type="button" className="btn-primary" onClick={() => void send()}>
          Request a slip
        </button>
      )}
      {line && <ResultLine text={line} />}
      {sent && (
        <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'stays'})}>
          My stays ›
        </button>
      )}
    </div>
  );
}

/** "I’m away": the vessel's future away windows at its marina, and marking a new one. */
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
