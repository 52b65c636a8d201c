// The slip-request form of a marina that takes visiting boats: the dates with their nights, shore
// power, notes and a contact, checked before sending, then the way to "My stays".

import {useState} from 'react';
import {messageOf} from '../../base/errors';
import {LimitNote} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {type SlipRequest, slipRequestBody, slipRequestProblem} from './slip_request';
import {rangeText, todayOf} from './stay_dates';
import {requestStay} from './stays_api';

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
  go: GoSocial;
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
      <LimitNote length={form.notes.length} max={1000} />
      <fieldset>
        <legend>Contact</legend>
        <input
          className="form-input"
          aria-label="Name"
          maxLength={80}
          value={form.contactName}
          onChange={set('contactName')}
        />
        <LimitNote length={form.contactName.length} max={80} />
        <input
          className="form-input"
          aria-label="Phone"
          maxLength={32}
          value={form.contactPhone}
          onChange={set('contactPhone')}
        />
        <LimitNote length={form.contactPhone.length} max={32} />
        <input
          className="form-input"
          aria-label="E-mail"
          maxLength={254}
          value={form.contactEmail}
          onChange={set('contactEmail')}
        />
        <LimitNote length={form.contactEmail.length} max={254} />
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
