// The feed's fallback where websockets keep failing (a proxy that refuses upgrades): the cloud's
// frames arrive as a server-sent event stream, and what the page sends goes as control calls of
// the stream's session. A ping is answered here, a fresh token only changes later calls, and a
// lease becomes the cloud's watch call.

import {asText, isRecord, parseJson} from '../../base/json';
import {type CloudCallOptions, cloudCall, cloudStream} from '../cloud_call';
import {type FeedSocketHandlers, type FeedTransport, TOKEN_PROTOCOL_PREFIX} from './feed';
import {CLOSE, type LeaseAck, PONG_TEXT} from './frames';

export const EVENT_STREAM_PATH = '/api/feed/sse?v=1';
export const CONTROL_PATH = '/api/feed/ctl';
export const WATCH_PATH = '/api/hub/watch';

export interface EventStreamOptions {
  /** The cloud API base, without a trailing "/". */
  apiBase: string;
  fetchFn?: typeof fetch;
}

/** The data of one event: its "data:" lines, trimmed and joined by line breaks; null when it has none. */
export function eventData(block: string): string | null {
  const lines = block
    .split('\n')
    .filter((line) => line.startsWith('data:'))
    .map((line) => line.slice(5).trim());
  return lines.length === 0 ? null : lines.join('\n');
}

export function eventStreamTransport(options: EventStreamOptions): FeedTransport {
  return (_url: string, protocols: string[], handlers: FeedSocketHandlers) => {
    let token = protocols.find((p) => p.startsWith(TOKEN_PROTOCOL_PREFIX))?.slice(TOKEN_PROTOCOL_PREFIX.length) ?? '';
    // The stream's calls carry the feed's own token, the latest an "auth" frame gave.
    const cloud: CloudCallOptions = {
      workerBase: options.apiBase,
      getIdToken: async () => token,
      ...(options.fetchFn ? {fetchFn: options.fetchFn} : {}),
    };
    const abort = new AbortController();
    let session: string | null = null;
    const queued: unknown[] = [];
    let ended = false;
    // Control calls go one after another, so the cloud sees the frames in the order they were sent.
    let controls: Promise<void> = Promise.resolve();

    const end = (code: number, reason: string) => {
      if (ended) return;
      ended = true;
      abort.abort();
      handlers.close(code, reason);
    };
    const deliver = (text: string) => {
      if (!ended) handlers.message(text);
    };
    const control = (frame: unknown) => {
      controls = controls.then(async () => {
        if (ended) return;
        const answer = await cloudCall(CONTROL_PATH, {method: 'POST', auth: 'member', body: {session, frame}}, cloud);
        if (answer.kind !== 'answer' || !answer.ok) end(CLOSE.transport, 'ctl failed');
      });
    };

    const lease = async (frame: Record<string, unknown>) => {
      const vid = String(frame.vid);
      let ack: LeaseAck;
      const answer = await cloudCall(
        WATCH_PATH,
        {method: 'POST', auth: 'member', body: {vid: frame.vid, leaseSec: frame.leaseSec}},
        cloud,
      );
      if (answer.kind === 'answer') {
        const body = parseJson(answer.text);
        const record = isRecord(body) ? body : {};
        ack = {t: 'lease_ack', vid, ok: answer.ok && record.ok === true};
        if (typeof record.leaseUntil === 'number') ack.leaseUntil = record.leaseUntil;
        if (typeof record.disabled === 'boolean') ack.disabled = record.disabled;
        const error = asText(record.error) ?? asText(record.code) ?? (answer.ok ? null : `http_${answer.status}`);
        if (error !== null) ack.error = error;
      } else {
        ack = {t: 'lease_ack', vid, ok: false, error: 'network'};
      }
      deliver(JSON.stringify(ack));
    };

    const event = (block: string) => {
      const text = eventData(block);
      if (text === null) return;
      if (session === null) {
        let frame: unknown = null;
        try {
          frame = JSON.parse(text);
        } catch {
          frame = null;
        }
        if (isRecord(frame) && frame.t === 'ready' && frame.topic === undefined && typeof frame.session === 'string') {
          session = frame.session;
          deliver(text);
          for (const waiting of queued.splice(0)) control(waiting);
          return;
        }
      }
      deliver(text);
    };

    const read = async () => {
      const answer = await cloudStream(
        EVENT_STREAM_PATH,
        {method: 'GET', auth: 'member', accept: 'text/event-stream'},
        abort.signal,
        cloud,
      );
      if (answer.kind !== 'answer') return end(CLOSE.transport, 'sse error');
      if (!answer.ok) return end(answer.status === 401 ? CLOSE.auth : CLOSE.transport, `http ${answer.status}`);
      if (!answer.stream) return end(CLOSE.transport, 'sse error');
      const reader = answer.stream.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      try {
        for (;;) {
          const {value, done} = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, {stream: true}).replace(/\r\n?/g, '\n');
          for (let at = buffer.indexOf('\n\n'); at >= 0; at = buffer.indexOf('\n\n')) {
            const block = buffer.slice(0, at);
            buffer = buffer.slice(at + 2);
            event(block);
          }
        }
      } catch {
        return end(CLOSE.transport, 'sse error');
      }
      end(CLOSE.transport, 'sse ended');
    };
    void read();

    return {
      send: (text: string) => {
        let frame: unknown;
        try {
          frame = JSON.parse(text);
        } catch {
          return;
        }
        if (!isRecord(frame)) return;
        if (frame.t === 'ping') {
          queueMicrotask(() => deliver(PONG_TEXT));
        } else if (frame.t === 'auth') {
          if (typeof frame.token === 'string' && frame.token !== '') token = frame.token;
        } else if (frame.t === 'lease') {
          void lease(frame);
        } else if (session === null) {
          queued.push(frame);
        } else {
          control(frame);
        }
      },
      close: () => {
        ended = true;
        abort.abort();
      },
    };
  };
}
