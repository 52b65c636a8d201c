// A request's message thread with the marina: the latest 200 messages, oldest first, marked read
// once when the marina wrote last, and a message to the marina with its checks.

import {useEffect, useRef, useState} from 'react';
import {messageOf} from '../../base/errors';
import {onFeedQuerySnapshot} from '../../cloud/listeners';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {ReportButton} from '../messaging/ReportDialog';
import type {ServiceRequest} from './service_request';
import {timeOf} from './stay_dates';
import {messageRequest, readRequestMessages} from './stays_api';

interface RequestMessage {
  id: string;
  by: 'crew' | 'staff';
  authorName: string;
  body: string;
  at: number;
}

export function RequestThread({vessel, request}: {vessel: CommunityVessel; request: ServiceRequest}) {
  const cloud = useCommunityCloud();
  const [messages, setMessages] = useState<RequestMessage[] | null>(null);
  const [draft, setDraft] = useState('');
  const [line, setLine] = useState<string | null>(null);
  const marked = useRef(false);
  const {marinaId, id: requestId, unreadForCrew} = request;
  useEffect(() => {
    if (unreadForCrew && !marked.current) {
      marked.current = true;
      readRequestMessages(vessel.vid, marinaId, requestId, cloud).catch(() => {});
    }
  }, [vessel.vid, marinaId, requestId, unreadForCrew, cloud]);
  // The latest 200, shown oldest first; the request moving on does not restart the thread.
  useEffect(
    () =>
      onFeedQuerySnapshot(
        {
          collection: `marinas/${marinaId}/serviceRequests/${requestId}/messages`,
          orderBy: {field: 'at', dir: 'desc'},
          limit: 200,
        },
        (s) =>
          setMessages(
            s.docs
              .map((d) => {
                const data = d.data() ?? {};
                return {
                  id: d.id,
                  by: data.by === 'staff' ? ('staff' as const) : ('crew' as const),
                  authorName: typeof data.authorName === 'string' ? data.authorName : '',
                  body: typeof data.body === 'string' ? data.body : '',
                  at: typeof data.at === 'number' ? data.at : 0,
                };
              })
              .sort((a, b) => a.at - b.at),
          ),
        () => setMessages([]),
      ),
    [marinaId, requestId],
  );
  const marina = request.marinaName || 'Marina';
  const send = async () => {
    if (draft.trim() === '') return setLine('Write a message first.');
    if (draft.length > 2000) return setLine('A message can be at most 2000 characters.');
    try {
      await messageRequest(vessel.vid, request.marinaId, request.id, draft, cloud);
      setDraft('');
      setLine(null);
    } catch (reason) {
      setLine(messageOf(reason, 'Could not send the message.') || 'Could not send the message.');
    }
  };
  return (
    <div className="community-request-thread">
      {messages === null && <p>Loading messages…</p>}
      {messages?.length === 0 && <p>No messages yet. Anything you write here goes to {marina}.</p>}
      {messages?.map((m) => (
        <div key={m.id}>
          <p className="community-note">
            {m.by === 'staff' ? m.authorName || marina : m.authorName || 'Crew'} · {timeOf(m.at)}
          </p>
          <p className="community-text">{m.body}</p>
          {m.by === 'staff' && (
            <ReportButton
              subject={{
                what: 'message',
                target: {
                  type: 'serviceRequestMessage',
                  marinaId: request.marinaId,
                  requestId: request.id,
                  messageId: m.id,
                },
              }}
              me={{vid: vessel.vid, uid: vessel.uid}}
            />
          )}
        </div>
      ))}
      <textarea
        className="form-input"
        aria-label="Message the marina…"
        placeholder="Message the marina…"
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
      />
      <button type="button" className="btn-primary" onClick={() => void send()}>
        Send
      </button>
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}
