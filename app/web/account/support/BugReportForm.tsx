// A bug report: the ticket first, then its structured report with the sections ticked and a
// screenshot. A report that cannot be attached leaves the ticket filed, a note for the list, and
// the report kept for the ticket to attach again.

import {LimitNote} from '../../ui/LimitNote';
import './support.css';

import {useState} from 'react';

import {messageOf} from '../../base/errors';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {buildBugReport, type ReportSections, ticketSummary} from './bug_report';
import {prepareScreenshot} from './screenshot';
import {attachBugReport, createTicket} from './support_api';
import {BODY_LIMIT, bugReportSubject} from './tickets';
import {keepUnattached} from './unattached_reports';

export const unattachedNote = (reason: string) =>
  `Your ticket was filed, but the bug report could not be attached: ${reason}. Open the ticket to attach it again.`;

const SECTION_LABELS: [keyof ReportSections, string][] = [
  ['app', 'App and build, device, screen you were on'],
  ['errors', 'Recent errors and failed requests (no contents)'],
  ['vessel', 'Vessel, devices, recent events, connection state'],
];

export function BugReportForm({
  cloud,
  feedStatus,
  onDone,
  onError,
}: {
  cloud?: CloudCallOptions;
  feedStatus: string;
  onDone: (note?: string) => void;
  onError: (text: string) => void;
}) {
  const [description, setDescription] = useState('');
  const [sections, setSections] = useState<ReportSections>({app: true, errors: true, vessel: true});
  const [preview, setPreview] = useState<string | null>(null);
  const [screenshot, setScreenshot] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const send = async () => {
    setBusy(true);
    const report = buildBugReport(sections, feedStatus);
    let id: string;
    try {
      id = await createTicket(
        {
          subject: bugReportSubject(description),
          body: description,
          vehicleId: readActiveVehicleId() || null,
          summary: ticketSummary(report, sections),
        },
        cloud,
      );
    } catch (reason) {
      setBusy(false);
      onError(messageOf(reason) || 'Could not file that report.');
      return;
    }
    let note: string | undefined;
    try {
      await attachBugReport(id, report, screenshot, cloud);
    } catch (reason) {
      keepUnattached(id, {report, screenshot});
      note = unattachedNote((messageOf(reason) || 'unknown error').replace(/\.$/, ''));
    }
    setBusy(false);
    onDone(note);
  };
  return (
    <div className="settings-block">
      <label className="form-label">
        What went wrong? What were you doing?
        <textarea
          className="form-input"
          maxLength={BODY_LIMIT}
          value={description}
          disabled={busy}
          onChange={(event) => setDescription(event.target.value)}
        />
      </label>
      <LimitNote length={description.length} max={BODY_LIMIT} />
      <fieldset className="bug-report-sections">
        <legend>What to attach</legend>
        {SECTION_LABELS.map(([key, label]) => (
          <label key={key}>
            <input
              type="checkbox"
              checked={sections[key]}
              disabled={busy}
              onChange={(event) => {
                setSections({...sections, [key]: event.target.checked});
                setPreview(null);
              }}
            />
            {label}
          </label>
        ))}
      </fieldset>
      {screenshot ? (
        <div className="settings-row">
          <img src={screenshot} alt="Screenshot" width={80} />
          <button type="button" className="btn-secondary" onClick={() => setScreenshot(null)}>
            Remove
          </button>
        </div>
      ) : (
        // The browser's own file control hides behind a button of the app's; it still takes the
        // focus and the keys, and its label is the button's words.
        <label className="btn-secondary bug-report-file">
          Attach a screenshot
          <input
            type="file"
            accept="image/*"
            disabled={busy}
            onChange={async (event) => {
              const file = event.target.files?.[0];
              if (!file) return;
              const prepared = await prepareScreenshot(file);
              if (prepared.ok) setScreenshot(prepared.dataUrl);
              else onError(prepared.error || 'Could not attach that image.');
            }}
          />
        </label>
      )}
      <button
        type="button"
        className="btn-secondary"
        onClick={() => setPreview(JSON.stringify(buildBugReport(sections, feedStatus), null, 2))}
      >
        See what's attached
      </button>
      {preview !== null && (
        <textarea className="settings-bundle" readOnly value={preview} aria-label="Attached report" />
      )}
      <p className="settings-muted">No passwords, tokens, or your location.</p>
      <button
        type="button"
        className="btn-primary"
        disabled={busy || description.trim() === ''}
        onClick={() => void send()}
      >
        {busy ? 'Sending…' : 'Send report'}
      </button>
    </div>
  );
}
