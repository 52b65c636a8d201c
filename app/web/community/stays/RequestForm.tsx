// A service's request form: the kind's fields and details, when it should be done within the
// marina's notice, bringing it to the boat, urgency, the menu of a food service, and the refusals
// as they read.

import {useState} from 'react';
import {messageOf} from '../../base/errors';
import {openExternal} from '../../platform/open_external';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import {NOT_YET_OFFERED, ServiceError} from '../frame/service_call';
import type {CommunityVessel} from '../frame/use_community_vessel';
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
import {localInput} from './stay_dates';
import {createRequest} from './stays_api';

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
