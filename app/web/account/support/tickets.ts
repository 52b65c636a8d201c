// Support tickets: how a ticket and its messages read, the short reference, and the body of a new
// ticket with the diagnostics bundle fitted into the 10,000-character limit.

import type {JsonRecord} from '../../base/json';

export const BODY_LIMIT = 10000;
export const SUBJECT_LIMIT = 200;
export const DIAGNOSTICS_SEPARATOR = '\n\n--- diagnostics (attached from the app) ---\n';
export const TRUNCATED_MARK = '\n\n[diagnostics truncated to fit]';
const MIN_ROOM = 200;

export const TICKET_STATUSES = {
  new: 'New',
  waiting_on_support: 'With support',
  waiting_on_customer: 'Needs your reply',
  on_hold: 'On hold',
  resolved: 'Resolved',
  closed: 'Closed',
} as const;
export type TicketStatus = keyof typeof TICKET_STATUSES;

export interface Ticket {
  id: string;
  subject: string;
  status: TicketStatus;
  ref: number | null;
  createdAt: number;
  updatedAt: number;
  lastMessageAt: number;
  reporterUid: string;
  vehicleId: string | null;
}

export interface TicketMessage {
  id: string;
  authorUid: string;
  authorRole: 'operator' | 'customer';
  body: string;
  createdAt: number;
}

const ms = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function readTicket(id: string, data: JsonRecord): Ticket {
  const status = Object.hasOwn(TICKET_STATUSES, text(data.status)) ? (data.status as TicketStatus) : 'new';
  const createdAt = ms(data.createdAt);
  return {
    id,
    subject: text(data.subject).trim() || '(no subject)',
    status,
    ref: typeof data.ref === 'number' && Number.isFinite(data.ref) && data.ref > 0 ? data.ref : null,
    createdAt,
    updatedAt: ms(data.updatedAt),
    lastMessageAt: ms(data.lastMessageAt) || createdAt,
    reporterUid: text(data.reporterUid),
    vehicleId: typeof data.vehicleId === 'string' && data.vehicleId !== '' ? data.vehicleId : null,
  };
}

export function readTicketMessage(id: string, data: JsonRecord): TicketMessage {
  return {
    id,
    authorUid: text(data.authorUid),
    authorRole: data.authorRole === 'operator' ? 'operator' : 'customer',
    body: text(data.body),
    createdAt: ms(data.createdAt),
  };
}

export const isFinished = (status: TicketStatus) => status === 'resolved' || status === 'closed';

/** "#" and the ticket's number, or "#" and the first six characters of its id. */
export const ticketReference = (ticket: Pick<Ticket, 'id' | 'ref'>) =>
  ticket.ref !== null ? `#${ticket.ref}` : `#${ticket.id.slice(0, 6)}`;

/** The ticket's body: the text, and the diagnostics after the separator when there is room for them. */
export function ticketBody(description: string, diagnostics?: string | null): string {
  const body = description.trim().slice(0, BODY_LIMIT);
  const attached = diagnostics?.trim() ?? '';
  if (attached === '') return body;
  const room = BODY_LIMIT - body.length - DIAGNOSTICS_SEPARATOR.length;
  if (room < MIN_ROOM) return body;
  if (attached.length <= room) return body + DIAGNOSTICS_SEPARATOR + attached;
  return body + DIAGNOSTICS_SEPARATOR + attached.slice(0, room - TRUNCATED_MARK.length) + TRUNCATED_MARK;
}

/** "Bug report: " and the description's first line, cut to 120 characters. */
export function bugReportSubject(description: string): string {
  const first = description.trim().split('\n')[0] ?? '';
  return `Bug report: ${first}`.slice(0, 120);
}

/** Tickets newest message first. */
export function sortTickets(list: readonly Ticket[]): Ticket[] {
  return [...list].sort((a, b) => b.lastMessageAt - a.lastMessageAt);
}
