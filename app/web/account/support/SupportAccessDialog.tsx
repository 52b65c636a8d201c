// The dialog over the whole app that asks the person to approve or deny support staff's request
// to reach one of their hubs or stations, shows open access with its end time, and lets them end
// it. Dismissal is per request and state, so a request that moves on shows again.

import './support.css';

import {useCallback, useEffect, useRef, useState} from 'react';

import {useWindowEvent} from '../../base/use_window_event';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {ResultLine} from '../../ui/ResultLine';
import {isDemoEmail} from '../../vessel/demo';
import {durationChoices, durationLabel, requestTitle, type SupportRequest, stationName} from './support_access';
import {approveSupportRequest, denySupportRequest, endSupportSession, readSupportAccessRequests} from './support_api';

const keyOf = (request: SupportRequest) => `${request.sid}:${request.state}`;
const FAILED = 'That did not work. Try again.';

export interface SupportAccessDialogProps {
  uid: string | null;
  /** The signed-in address: the shared demo account is never asked. */
  email?: string | null;
  cloud?: CloudCallOptions;
}

export function SupportAccessDialog({uid: signedIn, email = null, cloud}: SupportAccessDialogProps) {
  const uid = signedIn !== null && !isDemoEmail(email) ? signedIn : null;
  const [read, setRead] = useState<{uid: string; requests: SupportRequest[]} | null>(null);
  const [dismissed, setDismissed] = useState<Set<string>>(new Set());
  const [ended, setEnded] = useState<string[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [failed, setFailed] = useState<Set<string>>(new Set());
  const [chosen, setChosen] = useState<Record<string, number>>({});
  const uidRef = useRef(uid);
  uidRef.current = uid;

  const refresh = useCallback(async () => {
    if (!uid) return;
    const answer = await readSupportAccessRequests(cloud);
    // A failed read keeps the last good list.
    if (answer.ok && uidRef.current === uid) setRead({uid, requests: answer.body});
  }, [uid, cloud]);

  useEffect(() => {
    void refresh();
    const visible = () => {
      if (document.visibilityState === 'visible') void refresh();
    };
    document.addEventListener('visibilitychange', visible);
    return () => document.removeEventListener('visibilitychange', visible);
  }, [refresh]);
  useWindowEvent('support_requests_refresh', () => void refresh());

  if (!uid || !read || read.uid !== uid) return null;
  const shown = read.requests.filter((request) => !dismissed.has(keyOf(request)));
  if (shown.length === 0 && ended.length === 0) return null;

  const act = async (request: SupportRequest, call: () => Promise<{ok: boolean}>, endedNote?: string) => {
    setBusy(request.sid);
    const answer = await call();
    setBusy(null);
    setFailed((old) => {
      const next = new Set(old);
      if (answer.ok) next.delete(request.sid);
      else next.add(request.sid);
      return next;
    });
    if (answer.ok && endedNote) setEnded((old) => [...old, endedNote]);
    await refresh();
  };

  const title = shown[0] ? requestTitle(shown[0]) : 'Support access ended';
  return (
    <div className="support-access-backdrop">
      <div className="glass-card support-access-dialog" role="dialog" aria-modal="true" aria-label={title}>
        {shown.map((request) => {
          const station = stationName(request);
          const choices = durationChoices(request.minutes);
          const minutes = chosen[request.sid] ?? request.minutes;
          const disabled = busy !== null;
          return (
            <div key={keyOf(request)} className="settings-block">
              <h3>{requestTitle(request)}</h3>
              {request.state === 'requested' ? (
                <>
                  <p>Saltwhistler support asks to connect to {station}.</p>
                  <p>Requested for {request.minutes} minutes</p>
                  {request.reason && (
                    <p>
                      Reason: <span>{request.reason}</span>
                    </p>
                  )}
                  <label className="form-label">
                    For how long?
                    <select
                      className="form-input"
                      value={minutes}
                      onChange={(event) => setChosen({...chosen, [request.sid]: Number(event.target.value)})}
                    >
                      {choices.map((m) => (
                        <option key={m} value={m}>
                          {durationLabel(m)}
                        </option>
                      ))}
                    </select>
                  </label>
                  <button
                    type="button"
                    className="btn-primary"
                    disabled={disabled}
                    onClick={() => void act(request, () => approveSupportRequest(request, minutes, cloud))}
                  >
                    {busy === request.sid ? 'Working…' : 'Approve'}
                  </button>
                  <button
                    type="button"
                    className="btn-secondary"
                    disabled={disabled}
                    onClick={() => void act(request, () => denySupportRequest(request.sid, cloud))}
                  >
                    Deny
                  </button>
                </>
              ) : (
                <>
                  <p>
                    {request.consent === 'override'
                      ? `Saltwhistler support opened access to ${station} without your approval.`
                      : `Saltwhistler support may connect to ${station}.`}
                  </p>
                  {request.expiresAt !== null && (
                    <p>
                      Saltwhistler support may connect until{' '}
                      {new Date(request.expiresAt).toLocaleTimeString(undefined, {hour: 'numeric', minute: '2-digit'})}.
                    </p>
                  )}
                  <button
                    type="button"
                    className="btn-primary"
                    disabled={disabled}
                    onClick={() =>
                      void act(
                        request,
                        () => endSupportSession(request.sid, cloud),
                        `The support session on ${station} has ended.`,
                      )
                    }
                  >
                    {busy === request.sid ? 'Working…' : 'End session'}
                  </button>
                </>
              )}
              {failed.has(request.sid) && <ResultLine text={FAILED} tone="error" announce="none" />}
            </div>
          );
        })}
        {ended.map((note) => (
          <div key={note} className="settings-block">
            <h3>Support access ended</h3>
            <p>{note}</p>
          </div>
        ))}
        <button
          type="button"
          className="btn-secondary"
          disabled={busy !== null}
          onClick={() => {
            setDismissed(new Set([...dismissed, ...shown.map(keyOf)]));
            setEnded([]);
            setFailed(new Set());
          }}
        >
          Close
        </button>
      </div>
    </div>
  );
}
