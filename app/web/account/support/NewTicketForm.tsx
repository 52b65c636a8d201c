// A new support ticket: a subject, what happened, and the diagnostics bundle unless unticked, with
// what is attached shown before it goes.

import {useState} from 'react';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {processorArchitecture} from '../../platform/hosts';
import {collectDiagnostics} from '../../settings/diagnostics';
import {LimitNote} from '../../ui/LimitNote';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {createTicket} from './support_api';
import {BODY_LIMIT, SUBJECT_LIMIT} from './tickets';

export function NewTicketForm({
  uid,
  cloud,
  onDone,
  onError,
}: {
  uid: string;
  cloud?: CloudCallOptions;
  onDone: () => void;
  onError: (text: string) => void;
}) {
  const [subject, setSubject] = useState('');
  const [body, setBody] = useState('');
  const [attach, setAttach] = useState(true);
  const [preview, setPreview] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const diagnostics = () => collectDiagnostics({uid, arch: processorArchitecture()});
  return (
    <div className="settings-block">
      <label className="form-label">
        Subject
        <input
          className="form-input"
          maxLength={SUBJECT_LIMIT}
          value={subject}
          disabled={busy}
          onChange={(event) => setSubject(event.target.value)}
        />
      </label>
      <LimitNote length={subject.length} max={SUBJECT_LIMIT} />
      <label className="form-label">
        What happened? What were you doing at the time?
        <textarea
          className="form-input"
          maxLength={BODY_LIMIT}
          value={body}
          disabled={busy}
          onChange={(event) => setBody(event.target.value)}
        />
      </label>
      <LimitNote length={body.length} max={BODY_LIMIT} />
      <div className="button-row">
        <label>
          <input
            type="checkbox"
            checked={attach}
            disabled={busy}
            onChange={(event) => {
              setAttach(event.target.checked);
              if (!event.target.checked) setPreview(null);
            }}
          />{' '}
          Attach the diagnostics bundle
        </label>
        {attach && (
          <button type="button" className="btn-secondary" onClick={() => setPreview(diagnostics())}>
            See what's attached
          </button>
        )}
      </div>
      {preview !== null && (
        <textarea className="settings-bundle" readOnly value={preview} aria-label="Attached diagnostics" />
      )}
      <p className="settings-muted">
        No passwords, and not your location. Screenshots can't be attached here yet — reply to the email you'll get, and
        it will land on this ticket.
      </p>
      <button
        type="button"
        className="btn-primary"
        disabled={busy || subject.trim() === '' || body.trim() === ''}
        onClick={async () => {
          setBusy(true);
          try {
            await createTicket(
              {subject, body, vehicleId: readActiveVehicleId() || null, diagnosticsText: attach ? diagnostics() : null},
              cloud,
            );
            onDone();
          } catch {
            onError('Could not file that ticket.');
          } finally {
            setBusy(false);
          }
        }}
      >
        {busy ? 'Sending…' : 'Open ticket'}
      </button>
    </div>
  );
}
