// The support desk: tickets and their messages (documents the reporter may read), bug reports
// attached to them, the staff notification, and support staff's access requests, which a test
// puts in place with supportArea(cloud).requests.

import {asRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {CloudRequest, FakeCloud, Route} from '../server';

export interface SupportArea {
  next: number;
  requests: JsonRecord[];
  activity: JsonRecord[];
  bugReports: {ticketId: string; report: unknown; screenshot: unknown}[];
  notified: JsonRecord[];
  decisions: {sid: string; action: string; minutes?: unknown}[];
}

export const supportArea = (cloud: FakeCloud) =>
  cloud.area<SupportArea>('support', () => ({
    next: 1,
    requests: [],
    activity: [],
    bugReports: [],
    notified: [],
    decisions: [],
  }));

function ownTicket(cloud: FakeCloud, uid: string, id: string): JsonRecord {
  const doc = cloud.documents.peek(uid, `tickets/${id}`);
  if (!doc || doc.reporterUid !== uid) throw new CloudFailure(404, 'not_found', 'There is no such ticket.');
  return doc;
}

function addMessage(cloud: FakeCloud, uid: string, id: string, body: string) {
  const area = supportArea(cloud);
  const now = Date.now();
  cloud.documents.seed(
    `tickets/${id}/messages/m${area.next++}`,
    {authorUid: uid, authorRole: 'customer', body, createdAt: now},
    [uid],
  );
  return now;
}

export const routes: Route[] = [
  {
    method: 'POST',
    path: '/api/tickets',
    handle: ({uid, body}: CloudRequest, cloud) => {
      const request = asRecord(body);
      if (typeof request.subject !== 'string' || typeof request.body !== 'string' || request.body === '') {
        throw new CloudFailure(400, 'bad_request', 'A ticket needs a subject and a body.');
      }
      const area = supportArea(cloud);
      const ref = area.next++;
      const id = `t${ref}xyzabc`;
      const now = Date.now();
      cloud.documents.seed(
        `tickets/${id}`,
        {
          subject: request.subject,
          status: 'new',
          ref,
          createdAt: now,
          updatedAt: now,
          lastMessageAt: now,
          reporterUid: uid,
          ...(typeof request.vehicleId === 'string' ? {vehicleId: request.vehicleId} : {}),
          ...(request.diagnostics ? {diagnostics: request.diagnostics} : {}),
        },
        [uid],
      );
      addMessage(cloud, uid, id, request.body);
      return {ticketId: id};
    },
  },
  {
    method: 'POST',
    path: '/api/tickets/:id/bugreport',
    handle: ({uid, params, body}: CloudRequest, cloud) => {
      ownTicket(cloud, uid, params.id as string);
      const request = asRecord(body);
      supportArea(cloud).bugReports.push({
        ticketId: params.id as string,
        report: request.report,
        screenshot: request.screenshot,
      });
      return {reportId: `r${supportArea(cloud).bugReports.length}`};
    },
  },
  {
    method: 'POST',
    path: '/api/tickets/:id/reply',
    handle: ({uid, params, body}: CloudRequest, cloud) => {
      const id = params.id as string;
      const doc = ownTicket(cloud, uid, id);
      const text = asRecord(body).body;
      if (typeof text !== 'string' || text === '') throw new CloudFailure(400, 'bad_request', 'A reply needs a body.');
      const at = addMessage(cloud, uid, id, text);
      cloud.documents.seed(`tickets/${id}`, {...doc, status: 'waiting_on_support', lastMessageAt: at}, [uid]);
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/tickets/:id/status',
    handle: ({uid, params, body}: CloudRequest, cloud) => {
      const id = params.id as string;
      const doc = ownTicket(cloud, uid, id);
      cloud.documents.seed(`tickets/${id}`, {...doc, status: asRecord(body).status}, [uid]);
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/support/notify',
    handle: ({body}: CloudRequest, cloud) => {
      supportArea(cloud).notified.push(asRecord(body));
      return {ok: true};
    },
  },
  {
    method: 'GET',
    path: '/api/support/requests',
    handle: (_request: CloudRequest, cloud) => ({requests: supportArea(cloud).requests}),
  },
  ...(['approve', 'deny'] as const).map(
    (action): Route => ({
      method: 'POST',
      path: `/api/support/requests/:sid/${action}`,
      handle: ({params, body}: CloudRequest, cloud) => {
        const area = supportArea(cloud);
        area.decisions.push({sid: params.sid as string, action, minutes: asRecord(body).minutes});
        area.requests = area.requests.flatMap((r) => {
          if (r.sid !== params.sid) return [r];
          return action === 'deny' ? [] : [{...r, state: 'approved', expiresAt: Date.now() + 3600000}];
        });
        return {ok: true};
      },
    }),
  ),
  {
    method: 'POST',
    path: '/api/support/sessions/:sid/end',
    handle: ({params}: CloudRequest, cloud) => {
      const area = supportArea(cloud);
      area.decisions.push({sid: params.sid as string, action: 'end'});
      area.requests = area.requests.filter((r) => r.sid !== params.sid);
      return {ok: true};
    },
  },
  {
    method: 'GET',
    path: '/api/support/activity',
    // Entries a test puts in place carry their device as `deviceKind` and `deviceId`; one without
    // belongs to every device.
    handle: ({query}: CloudRequest, cloud) => ({
      activity: supportArea(cloud).activity.filter(
        (entry) =>
          (entry.deviceKind === undefined || entry.deviceKind === query.get('deviceKind')) &&
          (entry.deviceId === undefined || entry.deviceId === query.get('deviceId')),
      ),
    }),
  },
];
