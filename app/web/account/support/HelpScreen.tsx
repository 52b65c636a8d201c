// The Help & Support view: the help card, and the support desk — the person's tickets, one
// conversation, a new ticket with the diagnostics bundle, and a bug report.

import '../../settings/settings.css';
import './support.css';

import {useCallback, useEffect, useState} from 'react';

import {config} from '../../base/config';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {useFeed} from '../../cloud/feed/FeedProvider';
import {ResultLine} from '../../ui/ResultLine';
import {BugReportForm} from './BugReportForm';
import {HelpCard} from './HelpCard';
import {NewTicketForm} from './NewTicketForm';
import {listTickets} from './support_api';
import {TicketChip, ticketTime} from './TicketChip';
import {TicketConversation} from './TicketConversation';
import {type Ticket, ticketReference} from './tickets';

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
                      {ticketReference(ticket)} {ticket.subject} · {ticketTime(ticket.lastMessageAt)}{' '}
                      <TicketChip ticket={ticket} />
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
              <TicketConversation ticket={mode.ticket} cloud={cloud} onChanged={() => void load()} onError={setError} />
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
        {/* Right under the form or list it is about, before the card's closing words. */}
        <ResultLine text={error} tone="error" announce="alert" />
        <p>
          Report abuse: <a href={`mailto:${config.community.supportEmail}`}>{config.community.supportEmail}</a>
        </p>
      </section>
    </div>
  );
}
