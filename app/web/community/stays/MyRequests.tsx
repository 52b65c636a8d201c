// "My requests": the vessel's service requests, the service's list followed by the marinas' live
// records, each with its details, progress and messages, cancelled while the marina has not
// started; a request a link names is brought into view.

import {useCallback, useEffect, useMemo, useRef, useState} from 'react';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import {NOT_YET_OFFERED} from '../frame/service_call';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {CancelConfirm} from './CancelConfirm';
import {RequestThread} from './RequestThread';
import {progress} from './request_progress';
import {
  fieldLines,
  isCancellable,
  mergeRequests,
  REQUEST_LABELS,
  readRequest,
  type ServiceRequest,
} from './service_request';
import {timeOf} from './stay_dates';
import {cancelRequest, myRequests} from './stays_api';
import {useLiveMarinaRecords} from './stays_records';

const LOAD_FAILED = 'Could not load your requests.';

export function MyRequests({vessel, go, focus}: {vessel: CommunityVessel; go: GoSocial; focus: string | null}) {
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
            <ol className="plain-list community-progress" aria-label="Progress">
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
