// What a ticket shows in the list and over its conversation: its status chip and its times.

import {formatDateTime} from '../../vessel/time';
import {isFinished, TICKET_STATUSES, type Ticket} from './tickets';

export const TicketChip = ({ticket}: {ticket: Ticket}) => (
  <span className={`status-chip ${isFinished(ticket.status) ? 'ticket-finished' : 'ticket-open'}`}>
    {TICKET_STATUSES[ticket.status]}
  </span>
);

/** A ticket's or message's time, or a dash when the cloud gave none. */
export const ticketTime = (ms: number) => (ms > 0 ? formatDateTime(ms) : '—');
