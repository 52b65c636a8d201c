// One ticket's conversation: its messages oldest first, a reply (which hands the ticket back to
// support, and reopens a finished one), marking it resolved, and attaching again a bug report
// that could not be attached when the ticket was filed.

import {useCallback, useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {LimitNote} from '../../ui/LimitNote';
import {attachBugReport, listTicketMessages, replyToTicket, resolveTicket} from './support_api';
import {TicketChip, ticketTime} from './TicketChip';
import {BODY_LIMIT, isFinished, type Ticket, type TicketMessage, ticketReference} from './tickets';
import {forgetUnattached, unattachedReport} from './unattached_reports';

export const NOT_ATTACHED = 'The bug report of this ticket could not be attached when it was filed.';
export const ATTACH_AGAIN = 'Attach the bug report again';
export const REPORT_ATTACHED = 'Bug report attached.';
export const attachFailed = (reason: string) => `The bug report could not be attached: ${reason}`;

export function TicketConversation({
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
  const [unattached, setUnattached] = useState(() => unattachedReport(ticket.id));
  const [attached, setAttached] = useState(false);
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
        {ticketReference(ticket)} {ticket.subject} <TicketChip ticket={{...ticket, status}} />
      </h4>
      {unattached && (
        <div className="settings-row">
          <p>{NOT_ATTACHED}</p>
          <button
            type="button"
            className="btn-secondary"
            disabled={busy}
            onClick={async () => {
              setBusy(true);
              try {
                await attachBugReport(ticket.id, unattached.report, unattached.screenshot, cloud);
                forgetUnattached(ticket.id);
                setUnattached(null);
                setAttached(true);
                // What said it was not attached is no longer so.
                onError('');
              } catch (reason) {
                onError(attachFailed(messageOf(reason) || 'unknown error'));
              } finally {
                setBusy(false);
              }
            }}
          >
            {ATTACH_AGAIN}
          </button>
        </div>
      )}
      {attached && <p role="status">{REPORT_ATTACHED}</p>}
      {messages === null ? (
        <p>Loading the conversation…</p>
      ) : messages.length === 0 ? (
        <p>No messages on this ticket yet.</p>
      ) : (
        <ul className="settings-list">
          {messages.map((m) => (
            <li key={m.id} className="settings-block">
              <strong>
                {m.authorRole === 'operator' ? 'Support' : 'You'} · {ticketTime(m.createdAt)}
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
        maxLength={BODY_LIMIT}
        value={reply}
        disabled={busy}
        onChange={(event) => setReply(event.target.value)}
      />
      <LimitNote length={reply.length} max={BODY_LIMIT} />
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
