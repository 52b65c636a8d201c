// "Marina services" with the request form of each service, and "My requests" with each request's
// progress and its message thread with the marina.

import {useCallback, useEffect, useMemo, useRef, useState} from 'react';
import {messageOf} from '../../base/errors';
import {onFeedQuerySnapshot} from '../../cloud/listeners';
import {openExternal} from '../../platform/open_external';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import {NOT_YET_OFFERED, ServiceError} from '../frame/service_call';
import type {SocialRoute} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {ReportButton} from '../messaging/ReportDialog';
import {CancelConfirm} from './CancelConfirm';
import {
  earliestTime,
  formFor,
  leadText,
  type RequestDraft,
  requestBody,
  requestProblem,
  requestRefusal,
  type Service,
} from './request_form';
import {progress} from './request_progress';
import {
  fieldLines,
  isCancellable,
  mergeRequests,
  REQUEST_LABELS,
  readRequest,
  type ServiceRequest,
} from './service_request';
import {localInput, timeOf} from './stay_dates';
import {
  cancelRequest,
  createRequest,
  marinaServices,
  messageRequest,
  myRequests,
  readRequestMessages,
} from './stays_api';
import {useLiveMarinaRecords} from './stays_records';

type Go = (route: SocialRoute) => void;

export function MarinaServices({vessel, marinaId, go}: {vessel: CommunityVessel; marinaId: string; go: Go}) {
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

export function RequestForm({
  vessel,
  marinaId,
  marinaName,
  service,
  onSent,
  onBack,
  now = Date.now,
}: {
  vessel: CommunityVessel;
  marinaId: string;
  marinaName: string;
  service: Service;
  onSent: () => void;
  onBack: () => void;
  now?: () => number;
}) {
  const cloud = useCommunityCloud();
  const form = formFor(service.kind);
  const [draft, setDraft] = useState<RequestDraft>({
    details: '',
    timing: service.schedule === 'required' ? 'pick' : null,
    wantedAt: '',
    deliverToBoat: false,
    urgent: false,
    fields: {},
  });
  const [line, setLine] = useState<string | null>(null);
  const send = async () => {
    const problem = requestProblem(service, draft, now());
    if (problem) {
      setLine(problem);
      return;
    }
    try {
      await createRequest(requestBody(vessel.vid, marinaId, service, draft), cloud);
      onSent();
    } catch (reason) {
      const r = reason instanceof ServiceError ? reason : null;
      // A call the service does not offer yet says so, rather than passing on its route error.
      if (r?.message === NOT_YET_OFFERED) setLine(NOT_YET_OFFERED);
      else setLine(r ? requestRefusal(r.status, r.serviceError) : 'Could not send the request.');
    }
  };
  const openMenu = (url: string) => openExternal(url).catch((reason) => setLine(messageOf(reason)));
  const setField = (key: string, value: string) => setDraft({...draft, fields: {...draft.fields, [key]: value}});
  return (
    <div className="glass-card">
      <button type="button" className="btn-secondary" onClick={onBack}>
        ←
      </button>
      <h3>{service.label}</h3>
      {form.showMenu && service.menuText && <p className="community-text">{service.menuText}</p>}
      {form.showMenu && service.menuUrl && (
        <button type="button" className="btn-secondary" onClick={() => void openMenu(service.menuUrl ?? '')}>
          See the menu ›
        </button>
      )}
      {form.fields.map((f) =>
        f.type === 'choice' ? (
          <label key={f.key}>
            {f.label}
            <select
              className="form-input"
              value={draft.fields[f.key] ?? ''}
              onChange={(e) => setField(f.key, e.target.value)}
            >
              <option value="" />
              {f.options.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
          </label>
        ) : (
          <label key={f.key}>
            {f.label}
            <input
              className="form-input"
              type={f.type === 'date' ? 'date' : f.type === 'number' ? 'number' : 'text'}
              placeholder={f.type === 'text' ? f.placeholder : undefined}
              value={draft.fields[f.key] ?? ''}
              onChange={(e) => setField(f.key, e.target.value)}
            />
          </label>
        ),
      )}
      <label>
        {form.detailsLabel}
        <textarea
          className="form-input"
          placeholder={form.detailsPlaceholder}
          value={draft.details}
          onChange={(e) => setDraft({...draft, details: e.target.value})}
        />
      </label>
      {service.schedule !== 'none' && (
        <fieldset>
          <legend>{form.timeLabel}</legend>
          {service.schedule === 'optional' && (
            <>
              <label>
                <input
                  type="radio"
                  name="request-timing"
                  checked={draft.timing === 'asap'}
                  onChange={() => setDraft({...draft, timing: 'asap'})}
                />
                As soon as possible
              </label>
              <label>
                <input
                  type="radio"
                  name="request-timing"
                  checked={draft.timing === 'pick'}
                  onChange={() => setDraft({...draft, timing: 'pick'})}
                />
                Pick a time
              </label>
            </>
          )}
          {draft.timing === 'pick' && (
            <input
              type="datetime-local"
              className="form-input"
              aria-label={form.timeLabel}
              min={localInput(earliestTime(now(), service.leadTimeMin))}
              value={draft.wantedAt}
              onChange={(e) => setDraft({...draft, wantedAt: e.target.value})}
            />
          )}
          {service.leadTimeMin > 0 && (
            <p className="community-note">
              {marinaName || 'The marina'} needs at least {leadText(service.leadTimeMin)} of notice.
            </p>
          )}
        </fieldset>
      )}
      {service.deliverToBoat && (
        <label>
          <input
            type="checkbox"
            checked={draft.deliverToBoat}
            onChange={(e) => setDraft({...draft, deliverToBoat: e.target.checked})}
          />
          Bring it to my boat
        </label>
      )}
      {form.urgentAllowed && (
        <label>
          <input
            type="checkbox"
            checked={draft.urgent}
            onChange={(e) => setDraft({...draft, urgent: e.target.checked})}
          />
          Urgent
        </label>
      )}
      <button type="button" className="btn-primary" onClick={() => void send()}>
        Send request
      </button>
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}

const LOAD_FAILED = 'Could not load your requests.';

export function MyRequests({vessel, go, focus}: {vessel: CommunityVessel; go: Go; focus: string | null}) {
  const cloud = useCommunityCloud();
  const [listed, setListed] = useState<ServiceRequest[] | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const live = useLiveMarinaRecords(
    'serviceRequests',
    (listed ?? []).map((r) => r.marinaId),
    vessel.vid,
  );
  const requests = useMemo(
    () =>
      listed &&
      mergeRequests(
        listed,
        live.map((r) => readRequest(r.id, r.data)),
      ),
    [listed, live],
  );
  const [open, setOpen] = useState<string | null>(focus);
  const [asking, setAsking] = useState<string | null>(null);
  const [line, setLine] = useState<string | null>(null);
  const focused = useRef<HTMLDivElement>(null);
  const load = useCallback(
    () =>
      myRequests(vessel.vid, cloud).then(
        (list) => {
          setListed(list);
          setFailed(null);
        },
        (reason) => {
          // A failed load is said as such, not shown as a vessel without requests.
          setListed((known) => known ?? []);
          setFailed(reason instanceof Error && reason.message === NOT_YET_OFFERED ? NOT_YET_OFFERED : LOAD_FAILED);
        },
      ),
    [vessel.vid, cloud],
  );
  useEffect(() => {
    void load();
  }, [load]);
  // Scrolled to once, when the list first arrives; live changes later leave the page where it is.
  const loaded = listed !== null;
  useEffect(() => {
    if (loaded && focus) focused.current?.scrollIntoView?.();
  }, [loaded, focus]);

  return (
    <div className="community-requests">
      <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'home'})}>
        ‹ Home Port
      </button>
      <h2>My requests</h2>
      {requests === null && <p>Loading…</p>}
      {failed && <ResultLine text={failed} tone="error" announce="none" />}
      {requests?.length === 0 && !failed && (
        <p>No service requests yet. A marina that offers services lists them under “Marina services”.</p>
      )}
      {requests?.map((r) => {
        const details = [
          r.wantedAt !== null ? `Wanted ${timeOf(r.wantedAt)}` : '',
          r.scheduledAt !== null ? `Scheduled ${timeOf(r.scheduledAt)}` : '',
          r.deliverToBoat ? 'To the boat' : '',
          r.priority === 'urgent' ? 'Urgent' : '',
          ...fieldLines(r),
        ].filter(Boolean);
        return (
          <div key={r.id} className="glass-card" ref={r.id === focus ? focused : undefined}>
            <p>
              {r.kindLabel} · {r.marinaName || 'Marina'}
              {r.unreadForCrew && (
                <span className="status-dot online" title="New message" role="img" aria-label="New message" />
              )}
            </p>
            <span className="status-chip">{REQUEST_LABELS[r.status]}</span>
            <p className="community-note">Requested {timeOf(r.createdAt)}</p>
            {details.length > 0 && <p className="community-note">{details.join(' · ')}</p>}
            {r.priceNote && <p className="community-note">{r.priceNote}</p>}
            <ol className="community-progress" aria-label="Progress">
              {progress(r).map((step) => (
                <li key={step.label}>
                  {step.mark} {step.label}
                </li>
              ))}
            </ol>
            <button type="button" className="btn-secondary" onClick={() => setOpen(open === r.id ? null : r.id)}>
              {open === r.id ? 'Hide messages' : 'Messages'}
            </button>
            {isCancellable(r.status) && (
              <CancelConfirm
                open={asking === r.id}
                onOpen={() => setAsking(r.id)}
                onClose={() => setAsking(null)}
                askText="Cancel"
                question="Cancel this request?"
                yesText="Yes, cancel"
                cancel={() => cancelRequest(vessel.vid, r.marinaId, r.id, cloud)}
                onCancelled={() => {
                  setLine('Request cancelled.');
                  void load();
                }}
                onFailed={() => setLine('Could not cancel that.')}
              />
            )}
            {open === r.id && <RequestThread vessel={vessel} request={r} />}
          </div>
        );
      })}
      {line && <ResultLine text={line} />}
    </div>
  );
}

interface RequestMessage {
  id: string;
  by: 'crew' | 'staff';
  authorName: string;
  body: string;
  at: number;
}

function RequestThread({vessel, request}: {vessel: CommunityVessel; request: ServiceRequest}) {
  const cloud = useCommunityCloud();
  const [messages, setMessages] = useState<RequestMessage[] | null>(null);
  const [draft, setDraft] = useState('');
  const [line, setLine] = useState<string | null>(null);
  const marked = useRef(false);
  const {marinaId, id: requestId, unreadForCrew} = request;
  useEffect(() => {
    if (unreadForCrew && !marked.current) {
      marked.current = true;
      readRequestMessages(vessel.vid, marinaId, requestId, cloud).catch(() => {});
    }
  }, [vessel.vid, marinaId, requestId, unreadForCrew, cloud]);
  // The latest 200, shown oldest first; the request moving on does not restart the thread.
  useEffect(
    () =>
      onFeedQuerySnapshot(
        {
          collection: `marinas/${marinaId}/serviceRequests/${requestId}/messages`,
          orderBy: {field: 'at', dir: 'desc'},
          limit: 200,
        },
        (s) =>
          setMessages(
            s.docs
              .map((d) => {
                const data = d.data() ?? {};
                return {
                  id: d.id,
                  by: data.by === 'staff' ? ('staff' as const) : ('crew' as const),
                  authorName: typeof data.authorName === 'string' ? data.authorName : '',
                  body: typeof data.body === 'string' ? data.body : '',
                  at: typeof data.at === 'number' ? data.at : 0,
                };
              })
              .sort((a, b) => a.at - b.at),
          ),
        () => setMessages([]),
      ),
    [marinaId, requestId],
  );
  const marina = request.marinaName || 'Marina';
  const send = async () => {
    if (draft.trim() === '') return setLine('Write a message first.');
    if (draft.length > 2000) return setLine('A message can be at most 2000 characters.');
    try {
      await messageRequest(vessel.vid, request.marinaId, request.id, draft, cloud);
      setDraft('');
      setLine(null);
    } catch (reason) {
      setLine(messageOf(reason, 'Could not send the message.') || 'Could not send the message.');
    }
  };
  return (
    <div className="community-request-thread">
      {messages === null && <p>Loading messages…</p>}
      {messages?.length === 0 && <p>No messages yet. Anything you write here goes to {marina}.</p>}
      {messages?.map((m) => (
        <div key={m.id}>
          <p className="community-note">
            {m.by === 'staff' ? m.authorName || marina : m.authorName || 'Crew'} · {timeOf(m.at)}
          </p>
          <p className="community-text">{m.body}</p>
          {m.by === 'staff' && (
            <ReportButton
              subject={{
                what: 'message',
                target: {
                  type: 'serviceRequestMessage',
                  marinaId: request.marinaId,
                  requestId: request.id,
                  messageId: m.id,
                },
              }}
              me={{vid: vessel.vid, uid: vessel.uid}}
            />
          )}
        </div>
      ))}
      <textarea
        className="form-input"
        aria-label="Message the marina…"
        placeholder="Message the marina…"
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
      />
      <button type="button" className="btn-primary" onClick={() => void send()}>
        Send
      </button>
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}
