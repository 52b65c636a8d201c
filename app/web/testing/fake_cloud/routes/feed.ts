// The feed's calls besides its websocket: the event-stream twin, its control call, and the watch
// lease that the event stream asks for with a call of its own.

import {isRecord} from '../../../base/json';
import {openEventStream} from '../feed/event_stream';
import {CloudFailure, Reply, Takeover} from '../reply';
import type {Route} from '../server';

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/feed/sse',
    handle: ({uid, query}, cloud) => {
      if (query.get('v') !== '1') throw new CloudFailure(400, 'bad_version', 'This feed speaks version 1.');
      if (cloud.feed.isDisabled) throw new CloudFailure(403, 'feed_disabled', 'The feed is turned off.');
      return new Takeover((response) => openEventStream(cloud.feed, uid, response));
    },
  },
  {
    method: 'POST',
    path: '/api/feed/ctl',
    handle: ({uid, body}, cloud) => {
      const id = isRecord(body) ? body.session : undefined;
      const session = cloud.feed.openSessions(uid).find((s) => s.id === id && s.via === 'event-stream');
      if (!session) throw new CloudFailure(404, 'no_session', 'That feed session is not open.');
      const closeWith = cloud.feed.receive(session, isRecord(body) ? body.frame : null, (t) => cloud.uidOf(t));
      if (closeWith === 4400) throw new CloudFailure(400, 'bad_frame', 'That is not a feed frame.');
      if (closeWith !== null) {
        cloud.feed.end(session, closeWith, 'bad token');
        throw new CloudFailure(401, 'unauthenticated', 'Sign in again — this session is not valid.');
      }
      return new Reply(200, {});
    },
  },
  {
    method: 'POST',
    path: '/api/hub/watch',
    handle: ({uid, body}, cloud) => {
      if (!isRecord(body) || typeof body.vid !== 'string' || typeof body.leaseSec !== 'number') {
        throw new CloudFailure(400, 'bad_request', 'A watch lease needs {vid, leaseSec}.');
      }
      const answer = cloud.feed.leaseAnswer(uid, body.vid, body.leaseSec);
      // No answer: the call stays open, as a cloud that does not answer in time.
      return answer ?? new Promise(() => {});
    },
  },
];
