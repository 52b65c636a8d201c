// The Home Port segment: the vessel's home marina (its board by default) or "Find your marina",
// a place's screen, and the vessel's stays, marina services and service requests.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import type {JsonRecord} from '../../base/json';
import {LimitNote} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import {ServiceError} from '../frame/service_call';
import type {GoSocial, SocialRoute} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {MarinaServices} from '../stays/MarinaServices';
import {MyRequests} from '../stays/MyRequests';
import {MyStays} from '../stays/MyStays';
import {JoinWithCode} from './JoinWithCode';
import {MarinaNameField} from './MarinaNameField';
import {PlaceScreen} from './PlaceScreen';
import {count, marinaRequestProblem} from './place_model';
import {joinMarina, myMarinaRequests, requestMarina} from './places_api';
import {useMarinaSearch} from './use_marina_search';
import {usePlaces} from './use_places';

/** Whether the refusal names this reason, in its code or its error. */
const names = (refusal: ServiceError, reason: string) =>
  refusal.code === reason || refusal.serviceError.includes(reason);

export interface HomePortProps {
  route: Extract<SocialRoute, {segment: 'port'}>;
  go: GoSocial;
  vessel: CommunityVessel;
}

function NeedsVessel({what, go}: {what: 'Slip' | 'Service'; go: GoSocial}) {
  return (
    <div className="glass-card">
      <p>{what} requests belong to a vessel, and the demo vessel makes none.</p>
      <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'home'})}>
        Back to Home Port
      </button>
    </div>
  );
}

export function HomePortSegment({route, go, vessel}: HomePortProps) {
  const {marinas, docks, loaded} = usePlaces(vessel.uid);
  const mine = (ids: string[]) => vessel.vid !== '' && ids.includes(vessel.vid);
  const myMarinas = marinas.filter((m) => mine(m.vehicleIds));
  const myDocks = docks.filter((d) => mine(d.vehicleIds));
  const realVessel = vessel.vid !== '' && !vessel.isDemo;

  switch (route.page) {
    case 'stays':
      return realVessel ? <MyStays vessel={vessel} go={go} /> : <NeedsVessel what="Slip" go={go} />;
    case 'requests':
    case 'request':
      return realVessel ? (
        <MyRequests vessel={vessel} go={go} focus={route.page === 'request' ? route.requestId : null} />
      ) : (
        <NeedsVessel what="Service" go={go} />
      );
    case 'services':
      return realVessel ? (
        <MarinaServices vessel={vessel} marinaId={route.marinaId} go={go} />
      ) : (
        <NeedsVessel what="Service" go={go} />
      );
    case 'find':
      return <FindMarina vessel={vessel} go={go} />;
    case 'place': {
      const place = (route.kind === 'marina' ? marinas : docks).find((p) => p.id === route.id);
      if (!place) return loaded ? <FindMarina vessel={vessel} go={go} /> : <p>Loading…</p>;
      const marina = marinas.find((m) => m.id === place.marinaId) ?? null;
      return (
        <PlaceScreen place={place} section={route.section} vessel={vessel} myDocks={myDocks} marina={marina} go={go} />
      );
    }
    default: {
      if (!loaded) return <p>Loading…</p>;
      const home = myMarinas[0];
      if (!home) return <FindMarina vessel={vessel} go={go} />;
      return <PlaceScreen place={home} section="board" vessel={vessel} myDocks={myDocks} marina={home} go={go} />;
    }
  }
}

export function FindMarina({vessel, go}: {vessel: CommunityVessel; go: GoSocial}) {
  const cloud = useCommunityCloud();
  const [q, setQ] = useState('');
  const found = useMarinaSearch(q, cloud);
  const [line, setLine] = useState<string | null>(null);
  const [requesting, setRequesting] = useState(false);

  const join = (how: {marinaId: string} | {code: string}, done: string) =>
    joinMarina(vessel.vid, how, cloud).then(
      () => setLine(done),
      (reason) => {
        if (reason instanceof ServiceError && reason.status === 403 && names(reason, 'marina_not_listed')) {
          setRequesting(true);
          return;
        }
        setLine(messageOf(reason, 'Something went wrong.'));
      },
    );

  return (
    <div className="community-find">
      <h2>Find your marina</h2>
      <p className="community-note">
        Your home marina is where this tab starts: a board for notices and arrivals, a roster of the boats there, and
        its own chat. A marina holds vessels — everyone with crew access to each boat is in the conversation.
      </p>
      <MarinaNameField label="Your home marina" q={q} onChange={setQ} found={found} />
      {found?.results.map((m) => (
        <div key={m.marinaId} className="community-row">
          <span>
            ⚓ {m.name} · {count(m.vessels, 'vessel')}
          </span>
          <button
            type="button"
            className="btn-primary"
            disabled={vessel.vid === '' || vessel.isDemo}
            onClick={() => void join({marinaId: m.marinaId}, `Joined ${m.name}.`)}
          >
            Join
          </button>
        </div>
      ))}
      {found?.attribution && <p className="community-note">{found.attribution}</p>}
      <JoinWithCode
        placeholder="AB12"
        disabled={vessel.vid === '' || vessel.isDemo}
        onJoin={(code) => void join({code}, 'Joined the marina.')}
      />
      <div className="community-row">
        <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'stays'})}>
          My stays ›
        </button>
        <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'requests'})}>
          My requests ›
        </button>
        <button type="button" className="btn-secondary" onClick={() => setRequesting(true)}>
          My marina isn’t listed — request it
        </button>
      </div>
      {requesting && vessel.vid !== '' && (
        <RequestMarina
          vid={vessel.vid}
          onDone={setLine}
          onJoin={(marinaId, name) => void join({marinaId}, `Joined ${name}.`)}
        />
      )}
      {vessel.vid !== '' && !vessel.isDemo && (
        <MarinaRequests vid={vessel.vid} onJoin={(marinaId, name) => void join({marinaId}, `Joined ${name}.`)} />
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}

function MarinaRequests({vid, onJoin}: {vid: string; onJoin: (marinaId: string, name: string) => void}) {
  const cloud = useCommunityCloud();
  const [requests, setRequests] = useState<JsonRecord[]>([]);
  useEffect(() => {
    myMarinaRequests(vid, cloud).then(setRequests, () => setRequests([]));
  }, [vid, cloud]);
  if (requests.length === 0) return null;
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return (
    <div className="glass-card">
      <h3>Your marina requests</h3>
      {requests.map((r, i) => {
        const status = text(r.status);
        const where = [text(r.city), text(r.region)].filter(Boolean).join(', ');
        return (
          <div key={text(r.id) || i} className="community-row">
            <span>
              {text(r.name)}
              {where ? ` · ${where}` : ''}
            </span>
            <span className="community-note">
              {status === 'added' ? 'Added' : status === 'declined' ? 'Declined' : 'Waiting for review'}
              {status === 'declined' && text(r.reason) ? ` — ${text(r.reason)}` : ''}
            </span>
            {status === 'added' && text(r.marinaId) && (
              <button
                type="button"
                className="btn-secondary"
                onClick={() => onJoin(text(r.marinaId), text(r.marinaName) || text(r.name))}
              >
                Join {text(r.marinaName) || text(r.name)}
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}

function RequestMarina({
  vid,
  onDone,
  onJoin,
}: {
  vid: string;
  onDone: (line: string) => void;
  onJoin: (marinaId: string, name: string) => void;
}) {
  const [listed, setListed] = useState<{marinaId: string; name: string} | null>(null);
  const cloud = useCommunityCloud();
  const [form, setForm] = useState({name: '', city: '', region: '', website: '', phone: '', notes: ''});
  const [line, setLine] = useState<string | null>(null);
  const field = (key: keyof typeof form, label: string, max: number) => (
    <label key={key}>
      {label}
      <input
        className="form-input"
        maxLength={max}
        value={form[key]}
        onChange={(e) => setForm({...form, [key]: e.target.value})}
      />
    </label>
  );
  const send = async () => {
    const problem = marinaRequestProblem(form);
    if (problem) {
      setLine(problem);
      return;
    }
    const name = form.name.trim();
    try {
      await requestMarina(vid, Object.fromEntries(Object.entries(form).map(([k, v]) => [k, v.trim()])), cloud);
      onDone(`Request sent for ${name}. We’ll let you know when it’s on Saltwhistler.`);
    } catch (reason) {
      const r = reason instanceof ServiceError ? reason : null;
      if (r?.status === 404) setLine('Marina requests aren’t available yet — please try again later.');
      else if (r?.status === 409 && names(r, 'request_pending'))
        setLine('You’ve already requested this marina — it’s waiting for review.');
      else if (r?.status === 409 && names(r, 'marina_listed')) {
        setLine(`${name || 'This marina'} is already on Saltwhistler — you can join it.`);
        setListed({marinaId: r.detail('marinaId'), name: name || 'This marina'});
      } else if (r?.status === 409 && names(r, 'too_many_pending'))
        // The cloud's own sentence says how many wait; its bare code is no sentence.
        setLine(
          (r.serviceError !== 'too_many_pending' && r.serviceError.trim()) ||
            'This vessel already has several requests waiting for review.',
        );
      else setLine(messageOf(reason, 'Could not send the request.') || 'Could not send the request.');
    }
  };
  return (
    <div className="glass-card">
      <h3>Request a marina</h3>
      <p className="community-note">
        Tell us which marina this vessel calls home and we’ll add it to Saltwhistler. You’ll be notified when you can
        join it.
      </p>
      {field('name', 'Marina name', 60)}
      {field('city', 'City', 80)}
      {field('region', 'State / region', 80)}
      {field('website', 'Website (optional)', 200)}
      {field('phone', 'Phone (optional)', 40)}
      <label>
        Notes (optional)
        <textarea
          className="form-input"
          maxLength={1000}
          value={form.notes}
          onChange={(e) => setForm({...form, notes: e.target.value})}
        />
      </label>
      <LimitNote length={form.notes.length} max={1000} />
      <button type="button" className="btn-primary" onClick={() => void send()}>
        Send request
      </button>
      {listed && listed.marinaId !== '' && (
        <button type="button" className="btn-secondary" onClick={() => onJoin(listed.marinaId, listed.name)}>
          Join {listed.name}
        </button>
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}
