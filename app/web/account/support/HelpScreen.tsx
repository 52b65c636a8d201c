// The Help & Support view: links to the guides and the community forum, and the support desk —
// the person's tickets, one conversation, a new ticket with the diagnostics bundle, and a bug
// report with its structured report and a screenshot.

import {ResultLine} from '../../ui/ResultLine';
import '../../settings/settings.css';
import './support.css';

import {useCallback, useEffect, useState} from 'react';

import {config} from '../../base/config';
import {messageOf} from '../../base/errors';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {useFeed} from '../../cloud/feed/FeedProvider';
import {isPhoneShell, processorArchitecture} from '../../platform/hosts';
import {openExternal} from '../../platform/open_external';
import {collectDiagnostics} from '../../settings/diagnostics';
import {formatDateTime} from '../../vessel/time';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {buildBugReport, type ReportSections, ticketSummary} from './bug_report';
import {prepareScreenshot} from './screenshot';
import {
  attachBugReport,
  createTicket,
  listTicketMessages,
  listTickets,
  replyToTicket,
  resolveTicket,
} from './support_api';
import {
  bugReportSubject,
  isFinished,
  TICKET_STATUSES,
  type Ticket,
  type TicketMessage,
  ticketReference,
} from './tickets';

function ExternalLink({href, children}: {href: string; children: string}) {
  return (
    <button type="button" className="btn-secondary" onClick={() => void openExternal(href).catch(() => undefined)}>
      {children} ↗
    </button>
  );
}

function HelpCard() {
  const forum = config.pages.forumUrl;
  return (
    <section className="glass-card">
      <h3>Help</h3>
      {!isPhoneShell() && (
        <div className="settings-row">
          <ExternalLink href={config.pages.gettingStartedUrl}>Getting started</ExternalLink>
          <ExternalLink href={config.pages.docsUrl}>Docs &amp; FAQ</ExternalLink>
        </div>
      )}
      <h4>Community forum</h4>
      <p>
        Where boaters compare installs, wiring and router setups, and vote on what gets built next. Signs in with your
        Saltwhistler account.
      </p>
      <div className="settings-row">
        <ExternalLink href={forum}>Open the forum</ExternalLink>
        <ExternalLink href={`${forum}/c/device-configs/5`}>Device configs</ExternalLink>
        <ExternalLink href={`${forum}/c/wiring-installs/6`}>Wiring &amp; installs</ExternalLink>
        {config.pages.roadmapTopicPath !== '' && (
          <ExternalLink href={`${forum}${config.pages.roadmapTopicPath}`}>Public roadmap</ExternalLink>
        )}
      </div>
    </section>
  );
}

const chip = (ticket: Ticket) => (
  <span className={`status-chip ${isFinished(ticket.status) ? 'ticket-finished' : 'ticket-open'}`}>
    {TICKET_STATUSES[ticket.status]}
  </span>
);

const when = (ms: number) => (ms > 0 ? formatDateTime(ms) : '—');

type Mode = {kind: 'list'} | {kind: 'ticket'; ticket: Ticket} | {kind: 'new'} | {kind: 'bug'};

export interface HelpScreenProps {
  uid: string | null;
  cloud?: CloudCallOptions;
  feedStatus?: string;
}

export function HelpScreen({uid, cloud, feedStatus: givenFeedStatus}: HelpScreenProps) {
  // The app's one feed connection, unless the caller names a status.
  const feed = useFeed();
  const feedStatus = givenFeedStatus ?? feed.status;
  const [mode, setMode] = useState<Mode>({kind: 'list'});
  const [tickets, setTickets] = useState<Ticket[] | null>(null);
  const [error, setError] = useState('');

  const load = useCallback(async () => {
    if (!uid) return;
    setTickets(null);
    try {
      setTickets(await listTickets(uid, cloud));
    } catch {
      setTickets([]);
      setError('Could not load your tickets.');
    }
  }, [uid, cloud]);

  useEffect(() => {
    void load();
  }, [load]);

  const back = () => {
    setMode({kind: 'list'});
    setError('');
  };

  return (
    <div className="settings-screen">
      <h2>Help &amp; Support</h2>
      <HelpCard />
      <section className="glass-card">
        <h3>Support</h3>
        {!uid ? (
          <p>Sign in to open a support ticket and follow its replies here.</p>
        ) : mode.kind === 'list' ? (
          <>
            <div className="settings-row">
              <button type="button" className="btn-primary" onClick={() => setMode({kind: 'new'})}>
                ✉️ New ticket
              </button>
              <button type="button" className="btn-secondary" onClick={() => setMode({kind: 'bug'})}>
                🐞 Report a bug
              </button>
            </div>
            {tickets === null ? (
              <p>Loading your tickets…</p>
            ) : tickets.length === 0 ? (
              <p>No tickets yet. Open one and we'll reply here — and by email.</p>
            ) : (
              <ul className="settings-list">
                {tickets.map((ticket) => (
                  <li key={ticket.id}>
                    <button type="button" className="btn-secondary" onClick={() => setMode({kind: 'ticket', ticket})}>
                      {ticketReference(ticket)} {ticket.subject} · {when(ticket.lastMessageAt)} {chip(ticket)}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </>
        ) : (
          <>
            <button type="button" className="btn-secondary" onClick={back}>
              ← Back
            </button>
            {mode.kind === 'ticket' && (
              <Conversation ticket={mode.ticket} cloud={cloud} onChanged={() => void load()} onError={setError} />
            )}
            {mode.kind === 'new' && (
              <NewTicketForm
                uid={uid}
                cloud={cloud}
                onDone={() => {
                  back();
                  void load();
                }}
                onError={setError}
              />
            )}
            {mode.kind === 'bug' && (
              <BugReportForm
                cloud={cloud}
                feedStatus={feedStatus}
                onDone={(note) => {
                  back();
                  // A ticket filed without its report says so on the list it returns to.
                  if (note) setError(note);
                  void load();
                }}
                onError={setError}
              />
            )}
          </>
        )}
        <p>
          Report abuse: <a href={`mailto:${config.community.supportEmail}`}>{config.community.supportEmail}</a>
        </p>
        <ResultLine text={error} tone="error" announce="alert" />
      </section>
    </div>
  );
}

function Conversation({
  ticket,
  cloud,
  onChanged,
  onError,
}: {
  ticket: Ticket;
  cloud?: CloudCallOptions;
  onChanged: () => void;
  onError: (text: string) => void;
}) {
  const [messages, setMessages] = useState<TicketMessage[] | null>(null);
  const [reply, setReply] = useState('');
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState(ticket.status);
  const load = useCallback(async () => {
    try {
      setMessages(await listTicketMessages(ticket.id, cloud));
    } catch {
      setMessages([]);
      onError('Could not load that conversation.');
    }
  }, [ticket.id, cloud, onError]);
  useEffect(() => {
    void load();
  }, [load]);
  return (
    <div className="settings-block">
      <h4>
        {ticketReference(ticket)} {ticket.subject} {chip({...ticket, status})}
      </h4>
      {messages === null ? (
        <p>Loading the conversation…</p>
      ) : messages.length === 0 ? (
        <p>No messages on this ticket yet.</p>
      ) : (
        <ul className="settings-list">
          {messages.map((m) => (
            <li key={m.id} className="settings-block">
              <strong>
                {m.authorRole === 'operator' ? 'Support' : 'You'} · {when(m.createdAt)}
              </strong>
              {m.body.split('\n').map((line, i) => (
                // biome-ignore lint/suspicious/noArrayIndexKey: the lines of one message keep their order.
                <div key={i}>{line}</div>
              ))}
            </li>
          ))}
        </ul>
      )}
      <textarea
        className="form-input"
        placeholder="Write a reply…"
        value={reply}
        disabled={busy}
        onChange={(event) => setReply(event.target.value)}
      />
      <button
        type="button"
        className="btn-primary"
        disabled={busy || reply.trim() === ''}
        onClick={async () => {
          setBusy(true);
          try {
            await replyToTicket(ticket.id, reply, cloud);
            setReply('');
            setStatus('waiting_on_support');
            onChanged();
            await load();
          } catch {
            onError('Could not send that reply.');
          } finally {
            setBusy(false);
          }
        }}
      >
        {busy ? 'Sending…' : 'Send reply'}
      </button>
      {!isFinished(status) && (
        <button
          type="button"
          className="btn-secondary"
          disabled={busy}
          onClick={async () => {
            setBusy(true);
            try {
              await resolveTicket(ticket.id, cloud);
              setStatus('resolved');
              onChanged();
            } catch {
              onError('Could not update that ticket.');
            } finally {
              setBusy(false);
            }
          }}
        >
          Mark resolved
        </button>
      )}
      <p className="settings-muted">Replying reopens a ticket, even one already resolved.</p>
    </div>
  );
}

function NewTicketForm({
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
          maxLength={200}
          value={subject}
          disabled={busy}
          onChange={(event) => setSubject(event.target.value)}
        />
      </label>
      <label className="form-label">
        What happened? What were you doing at the time?
        <textarea
          className="form-input"
          value={body}
          disabled={busy}
          onChange={(event) => setBody(event.target.value)}
        />
      </label>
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

const SECTION_LABELS: [keyof ReportSections, string][] = [
  ['app', 'App and build, device, screen you were on'],
  ['errors', 'Recent errors and failed requests (no contents)'],
  ['vessel', 'Vessel, devices, recent events, connection state'],
];

function BugReportForm({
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
      note = `Your ticket was filed, but the bug report could not be attached: ${messageOf(reason) || 'unknown error'}`;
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
          value={description}
          disabled={busy}
          onChange={(event) => setDescription(event.target.value)}
        />
      </label>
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
          />{' '}
          {label}
        </label>
      ))}
      {screenshot ? (
        <div className="settings-row">
          <img src={screenshot} alt="Screenshot" width={80} />
          <button type="button" className="btn-secondary" onClick={() => setScreenshot(null)}>
            Remove
          </button>
        </div>
      ) : (
        <label className="form-label">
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
