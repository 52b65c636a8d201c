// "Marina services": the services a marina lists for boats berthed or staying there, each opening
// its request form, and the way to the vessel's requests.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import {ServiceError} from '../frame/service_call';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {RequestForm} from './RequestForm';
import type {Service} from './request_form';
import {marinaServices} from './stays_api';

export function MarinaServices({vessel, marinaId, go}: {vessel: CommunityVessel; marinaId: string; go: GoSocial}) {
  const cloud = useCommunityCloud();
  const [state, setState] = useState<
    | {step: 'loading'}
    | {step: 'closed'}
    | {step: 'failed'; text: string}
    | {step: 'open'; name: string; services: Service[]}
  >({step: 'loading'});
  const [chosen, setChosen] = useState<Service | null>(null);
  const [line, setLine] = useState<string | null>(null);

  useEffect(() => {
    marinaServices(vessel.vid, marinaId, cloud).then(
      (answer) =>
        setState(
          answer.available ? {step: 'open', name: answer.marinaName, services: answer.services} : {step: 'closed'},
        ),
      (reason) =>
        setState(
          reason instanceof ServiceError && reason.status === 403
            ? {step: 'closed'}
            : {step: 'failed', text: messageOf(reason)},
        ),
    );
  }, [vessel.vid, marinaId, cloud]);

  return (
    <div className="community-services">
      <h2>Marina services</h2>
      {state.step === 'loading' && <p>Loading…</p>}
      {state.step === 'closed' && <p>Marina services are for boats berthed or staying at this marina.</p>}
      {state.step === 'failed' && <p>{state.text}</p>}
      {state.step === 'open' && state.services.length === 0 && <p>This marina has not listed any services yet.</p>}
      {state.step === 'open' &&
        !chosen &&
        state.services.map((s) => (
          <button key={s.kind} type="button" className="glass-card community-service" onClick={() => setChosen(s)}>
            <strong>{s.label}</strong>
            <span className="community-note">{[s.description, s.hours, s.priceNote].filter(Boolean).join(' · ')}</span>
          </button>
        ))}
      {state.step === 'open' && chosen && (
        <RequestForm
          vessel={vessel}
          marinaId={marinaId}
          marinaName={state.name}
          service={chosen}
          onSent={() => {
            setChosen(null);
            setLine(`Request sent to ${state.name || 'the marina'}. You’ll be notified as it moves along.`);
          }}
          onBack={() => setChosen(null)}
        />
      )}
      {line && <ResultLine text={line} />}
      <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'requests'})}>
        My requests ›
      </button>
    </div>
  );
}
