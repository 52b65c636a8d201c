// The support desk's cloud calls: tickets and their messages (read through "/api/read", changed
// through the ticket routes), the staff notification, and the support access requests.

import {messageOf} from '../../base/errors';
import {isRecord, type JsonRecord} from '../../base/json';
import {cloudCall} from '../../cloud/cloud_call';
import {cloudRead} from '../../cloud/cloud_read';
import {type CloudCallOptions, cloudWrite} from '../../cloud/cloud_write';
import {approvedMinutes, readSupportActivity, readSupportRequests, SID, type SupportRequest} from './support_access';
import {
  readTicket,
  readTicketMessage,
  SUBJECT_LIMIT,
  sortTickets,
  type Ticket,
  type TicketMessage,
  ticketBody,
} from './tickets';

export const ENTER_SUBJECT = 'Enter a subject.';
export const DESCRIBE_PROBLEM = 'Describe the problem.';
export const WRITE_REPLY_FIRST = 'Write a reply first.';

export async function listTickets(uid: string, options: CloudCallOptions = {}): Promise<Ticket[]> {
  const found = await cloudRead.getDocs(
    {collection: 'tickets', where: [{field: 'reporterUid', op: '==', value: uid}]},
    options,
  );
  return sortTickets(found.docs.map((doc) => readTicket(doc.id, doc.data() ?? {})));
}

export async function listTicketMessages(id: string, options: CloudCallOptions = {}): Promise<TicketMessage[]> {
  const found = await cloudRead.getDocs({collection: `tickets/${id}/messages`}, options);
  return found.docs.map((doc) => readTicketMessage(doc.id, doc.data() ?? {})).sort((a, b) => a.createdAt - b.createdAt);
}

/** Tells the support staff; skipped when signed out, and never fails its caller. */
async function notifySupport(ticketId: string, event: 'created' | 'reply', options: CloudCallOptions) {
  // The notification never affects what the person sees: its outcome is not looked at.
  await cloudCall(
    '/api/support/notify',
    {method: 'POST', auth: 'member', body: {ticketId, as: 'customer', event}},
    options,
  );
}

export interface NewTicket {
  subject: string;
  body: string;
  vehicleId?: string | null;
  diagnosticsText?: string | null;
  summary?: JsonRecord | null;
}

export async function createTicket(ticket: NewTicket, options: CloudCallOptions = {}): Promise<string> {
  const subject = ticket.subject.trim().slice(0, SUBJECT_LIMIT);
  if (subject === '') throw new Error(ENTER_SUBJECT);
  const body = ticketBody(ticket.body, ticket.diagnosticsText);
  if (body === '') throw new Error(DESCRIBE_PROBLEM);
  const answer = await cloudWrite(
    '/api/tickets',
    {
      subject,
      body,
      ...(ticket.vehicleId ? {vehicleId: ticket.vehicleId} : {}),
      ...(ticket.summary ? {diagnostics: ticket.summary} : {}),
    },
    {},
    options,
  );
  const id = isRecord(answer) && typeof answer.ticketId === 'string' ? answer.ticketId : '';
  void notifySupport(id, 'created', options);
  return id;
}

export async function attachBugReport(
  id: string,
  report: JsonRecord,
  screenshot: string | null,
  options: CloudCallOptions = {},
): Promise<string> {
  const answer = await cloudWrite(
    `/api/tickets/${encodeURIComponent(id)}/bugreport`,
    {report, ...(screenshot ? {screenshot} : {})},
    {},
    options,
  );
  return isRecord(answer) && typeof answer.reportId === 'string' ? answer.reportId : '';
}

export async function replyToTicket(id: string, text: string, options: CloudCallOptions = {}): Promise<void> {
  const body = text.trim().slice(0, 10000);
  if (body === '') throw new Error(WRITE_REPLY_FIRST);
  await cloudWrite(`/api/tickets/${encodeURIComponent(id)}/reply`, {body}, {}, options);
  void notifySupport(id, 'reply', options);
}

export async function resolveTicket(id: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(`/api/tickets/${encodeURIComponent(id)}/status`, {status: 'resolved'}, {}, options);
}

export type SupportAnswer<T> =
  | {ok: true; body: T}
  | {ok: false; absent: boolean; status: number; error: string; code: string | null};

const ABSENT = new Set([404, 501, 503]);

async function supportCall(
  method: string,
  path: string,
  options: CloudCallOptions,
  body?: JsonRecord,
): Promise<SupportAnswer<JsonRecord>> {
  const answer = await cloudCall(path, {method, auth: 'member', ...(body !== undefined ? {body} : {})}, options);
  if (answer.kind === 'signed-out') return {ok: false, absent: false, status: 0, error: 'not signed in', code: null};
  if (answer.kind === 'no-answer') {
    return {ok: false, absent: false, status: 0, error: messageOf(answer.reason) || 'Network error', code: null};
  }
  let parsed: unknown = {};
  try {
    parsed = answer.text === '' ? {} : JSON.parse(answer.text);
  } catch {
    parsed = {};
  }
  const data = isRecord(parsed) ? parsed : {};
  if (answer.status < 200 || answer.status > 299) {
    return {
      ok: false,
      absent: ABSENT.has(answer.status),
      status: answer.status,
      error: typeof data.error === 'string' ? data.error : `Failed (${answer.status})`,
      code: typeof data.code === 'string' ? data.code : null,
    };
  }
  return {ok: true, body: data};
}

const badSid = <T>(): SupportAnswer<T> => ({ok: false, absent: false, status: 0, error: 'bad session id', code: null});

export async function readSupportAccessRequests(
  options: CloudCallOptions = {},
): Promise<SupportAnswer<SupportRequest[]>> {
  const answer = await supportCall('GET', '/api/support/requests', options);
  return answer.ok ? {ok: true, body: readSupportRequests(answer.body.requests)} : answer;
}

export async function approveSupportRequest(request: SupportRequest, minutes: number, options: CloudCallOptions = {}) {
  if (!SID.test(request.sid)) return badSid<JsonRecord>();
  return supportCall('POST', `/api/support/requests/${request.sid}/approve`, options, {
    minutes: approvedMinutes(minutes, request.minutes),
  });
}

export const denySupportRequest = (sid: string, options: CloudCallOptions = {}) =>
  SID.test(sid) ? supportCall('POST', `/api/support/requests/${sid}/deny`, options) : Promise.resolve(badSid());
export const endSupportSession = (sid: string, options: CloudCallOptions = {}) =>
  SID.test(sid) ? supportCall('POST', `/api/support/sessions/${sid}/end`, options) : Promise.resolve(badSid());

export async function readSupportAccessActivity(deviceKind: string, deviceId: string, options: CloudCallOptions = {}) {
  if (!deviceId) return {ok: false as const, absent: true, status: 0, error: 'no device', code: null};
  const query = `?deviceKind=${encodeURIComponent(deviceKind)}&deviceId=${encodeURIComponent(deviceId)}`;
  const answer = await supportCall('GET', `/api/support/activity${query}`, options);
  return answer.ok ? {ok: true as const, body: readSupportActivity(answer.body.activity)} : answer;
}
