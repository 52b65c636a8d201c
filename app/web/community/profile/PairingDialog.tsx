// The pairing dialog, mounted app-wide: shown while a pairing token waits in the temporary store.
// It resolves the token once the user is signed in and has a vessel, says whose code it is, and
// sends the friend request from the vessel the user picks. Nothing is sent before a button is
// pressed; "Not now", "Close" and "Done" drop the token; a new token starts again.

import {useEffect, useState} from 'react';

import {sessionStore} from '../../base/storage';
import {useStoredText} from '../../base/use_stored';
import {useWindowEvent} from '../../base/use_window_event';
import {DEMO_READ_ONLY} from '../../vessel/texts';
import {isDemoVessel, readActiveVehicleId, readVehiclesMap} from '../../vessel/vessel_keys';
import {useCommunityCloud} from '../frame/community_cloud';
import {isPairToken} from './link_tokens';
import {ProfileError, pairByToken, resolvePairToken} from './profile_api';
import {dropPendingPair, PENDING_PAIR_KEY} from './start_links';
import * as T from './texts';

export interface SendingVessel {
  vid: string;
  name: string;
}

/** The user's vessels to send from, the selected one first; the demo vessel is not one of them. */
export function sendingVessels(selected = readActiveVehicleId()): SendingVessel[] {
  const vessels = Object.values(readVehiclesMap())
    .filter((v) => !isDemoVessel(v.id))
    .map((v) => ({
      vid: v.id,
      name:
        typeof v.config.lt_vessel_name === 'string' && v.config.lt_vessel_name !== '' ? v.config.lt_vessel_name : '',
    }));
  return [...vessels.filter((v) => v.vid === selected), ...vessels.filter((v) => v.vid !== selected)];
}

type State =
  | {step: 'checking'}
  | {step: 'dead'; message: string}
  | {step: 'self'}
  | {step: 'ask'; kind: 'person' | 'vessel'}
  | {step: 'sending'; kind: 'person' | 'vessel'}
  | {step: 'sent'};

const failure = (reason: unknown, fallback: string) =>
  reason instanceof ProfileError && reason.unreachable
    ? T.NO_CONNECTION
    : reason instanceof Error && reason.message !== ''
      ? reason.message
      : fallback;

export function PairingDialog({uid}: {uid: string | null}) {
  const stored = useStoredText(PENDING_PAIR_KEY, sessionStore);
  const token = isPairToken(stored) ? stored : null;
  const cloud = useCommunityCloud();
  const [state, setState] = useState<State>({step: 'checking'});
  const [round, setRound] = useState(0);
  const vessels = uid ? sendingVessels() : [];
  const [from, setFrom] = useState<string>('');
  const selected = readActiveVehicleId();
  const hasVessel = vessels.length > 0 || (selected !== '' && isDemoVessel(selected));

  useWindowEvent('sw-pair-token', () => setRound((n) => n + 1));

  // biome-ignore lint/correctness/useExhaustiveDependencies: a new token or a new arrival starts again
  useEffect(() => {
    if (!token || !uid || !hasVessel) return;
    let live = true;
    setState({step: 'checking'});
    setFrom(vessels[0]?.vid ?? '');
    resolvePairToken(token, cloud).then(
      (answer) => live && setState(answer.self ? {step: 'self'} : {step: 'ask', kind: answer.kind}),
      (reason) => live && setState({step: 'dead', message: failure(reason, T.LINK_NOT_VALID)}),
    );
    return () => {
      live = false;
    };
  }, [token, uid, hasVessel, round, cloud]);

  if (!token) return null;
  const close = (label: string) => (
    <button type="button" className="btn-secondary" onClick={dropPendingPair}>
      {label}
    </button>
  );

  let body: React.ReactNode;
  if (!uid) {
    body = (
      <>
        <p>{T.SIGN_IN_AND_WE_PICK_UP}</p>
        {close(T.NOT_NOW)}
      </>
    );
  } else if (!hasVessel) {
    body = (
      <>
        <p>{T.ADD_YOUR_VESSEL_FIRST}</p>
        {close(T.CLOSE)}
      </>
    );
  } else if (state.step === 'checking') {
    body = <p>{T.CHECKING_CODE}</p>;
  } else if (state.step === 'dead') {
    body = (
      <>
        <p>{state.message || T.LINK_EXPIRED}</p>
        {close(T.CLOSE)}
      </>
    );
  } else if (state.step === 'self') {
    body = (
      <>
        <p>{T.YOUR_OWN_CODE}</p>
        {close(T.CLOSE)}
      </>
    );
  } else if (state.step === 'sent') {
    body = (
      <>
        <p>{T.REQUEST_SENT_LONG}</p>
        {close(T.DONE)}
      </>
    );
  } else {
    const demo = isDemoVessel(selected) && vessels.length === 0;
    const send = async () => {
      setState({step: 'sending', kind: state.kind});
      try {
        const invited = await pairByToken(from, token, cloud);
        setState(invited ? {step: 'sent'} : {step: 'dead', message: T.COULD_NOT_SEND_REQUEST});
      } catch (reason) {
        setState({step: 'dead', message: failure(reason, T.COULD_NOT_SEND_REQUEST)});
      }
    };
    body = (
      <>
        <p>{T.belongsTo(state.kind)}</p>
        {demo ? (
          <p>{DEMO_READ_ONLY}</p>
        ) : vessels.length > 1 ? (
          <label>
            {T.SEND_FROM}
            <select className="form-input" value={from} onChange={(e) => setFrom(e.target.value)}>
              {vessels.map((v) => (
                <option key={v.vid} value={v.vid}>
                  {v.name || T.MY_VESSEL}
                </option>
              ))}
            </select>
          </label>
        ) : (
          <p>{T.fromVessel(vessels[0]?.name || T.MY_VESSEL)}</p>
        )}
        <button
          type="button"
          className="btn-primary"
          disabled={demo || state.step === 'sending'}
          onClick={() => void send()}
        >
          {state.step === 'sending' ? T.SENDING : T.SEND_FRIEND_REQUEST}
        </button>
        {close(T.NOT_NOW)}
      </>
    );
  }

  return (
    <div className="community-dialog-backdrop">
      <div className="community-dialog glass-card" role="dialog" aria-modal="true" aria-label={T.SCANNED_TITLE}>
        <h2>{T.SCANNED_TITLE}</h2>
        {body}
      </div>
    </div>
  );
}
