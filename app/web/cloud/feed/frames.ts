// The feed's frames: JSON text, one per websocket message or server-sent event. What the cloud
// sends is checked here; a frame that fails the checks is dropped without a word.

import {isRecord, type JsonRecord} from '../../base/json';
import {isTopic, isTopicId, type SubscriptionParams, type Topic} from '../topics';

export const PING_TEXT = '{"t":"ping"}';
export const PONG_TEXT = '{"t":"pong"}';

export const CLOSE = {
  normal: 1000,
  restarting: 1012,
  transport: 1006,
  badFrame: 4400,
  auth: 4401,
  disabled: 4403,
  superseded: 4409,
  rateLimited: 4429,
} as const;

export interface Position {
  epoch: string;
  seq: number;
}

export type ClientFrame =
  | {t: 'ping'}
  | {t: 'sub'; topic: Topic; since?: Position; params?: SubscriptionParams}
  | {t: 'unsub'; topic: Topic}
  | {t: 'auth'; token: string; client: string; app: string}
  | {t: 'lease'; vid: string; leaseSec: number};

export interface FeedDoc {
  path: string;
  data: JsonRecord | null;
}

export interface LeaseAck {
  t: 'lease_ack';
  vid: string;
  ok: boolean;
  leaseUntil?: number;
  disabled?: boolean;
  error?: string;
}

export type ServerFrame =
  | {t: 'pong'}
  | {t: 'ready'; uid?: string; serverTime?: number; session?: string}
  | {t: 'topic_ready'; topic: Topic; epoch: string; seq: number}
  | {
      t: 'snapshot';
      topic: Topic;
      epoch: string;
      seq: number;
      docs: FeedDoc[];
      parts: number;
      part: number;
      partial: string[];
    }
  | {t: 'patch'; topic: Topic; epoch: string; seq: number; ops: FeedDoc[]}
  | {t: 'error'; topic?: Topic; code: string; message: string}
  | LeaseAck;

export function clientFrameText(frame: ClientFrame): string {
  return frame.t === 'ping' ? PING_TEXT : JSON.stringify(frame);
}

const isSeq = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 0;

function docsOf(value: unknown): FeedDoc[] | null {
  if (!Array.isArray(value)) return null;
  const docs: FeedDoc[] = [];
  for (const entry of value) {
    if (!isRecord(entry) || typeof entry.path !== 'string' || entry.path === '') return null;
    if (entry.data !== null && !isRecord(entry.data)) return null;
    docs.push({path: entry.path, data: entry.data});
  }
  return docs;
}

function positionOf(frame: JsonRecord): Position | null {
  return typeof frame.epoch === 'string' && isSeq(frame.seq) ? {epoch: frame.epoch, seq: frame.seq} : null;
}

/** The frame a text holds, or null when it is not one the cloud may send. */
export function parseServerFrame(text: string): ServerFrame | null {
  let frame: unknown;
  try {
    frame = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(frame)) return null;
  const topic = frame.topic;
  switch (frame.t) {
    case 'pong':
      return {t: 'pong'};
    case 'ready': {
      if (topic === undefined) {
        const ready: ServerFrame & {t: 'ready'} = {t: 'ready'};
        if (typeof frame.uid === 'string') ready.uid = frame.uid;
        if (typeof frame.serverTime === 'number') ready.serverTime = frame.serverTime;
        if (typeof frame.session === 'string') ready.session = frame.session;
        return ready;
      }
      const at = positionOf(frame);
      return isTopic(topic) && at ? {t: 'topic_ready', topic, ...at} : null;
    }
    case 'snapshot': {
      const at = positionOf(frame);
      const docs = docsOf(frame.docs);
      if (!isTopic(topic) || !at || !docs) return null;
      const parts = frame.parts === undefined ? 1 : frame.parts;
      const part = frame.part === undefined ? 1 : frame.part;
      if (!Number.isInteger(parts) || !Number.isInteger(part)) return null;
      if ((parts as number) < 1 || (part as number) < 1 || (part as number) > (parts as number)) return null;
      let partial: string[] = [];
      if (frame.partial !== undefined) {
        if (!Array.isArray(frame.partial) || !frame.partial.every((name) => isTopicId(name as string))) return null;
        partial = frame.partial as string[];
      }
      return {t: 'snapshot', topic, ...at, docs, parts: parts as number, part: part as number, partial};
    }
    case 'patch': {
      const at = positionOf(frame);
      const ops = docsOf(frame.ops);
      return isTopic(topic) && at && ops ? {t: 'patch', topic, ...at, ops} : null;
    }
    case 'error': {
      if (topic !== undefined && !isTopic(topic)) return null;
      const code = frame.code === undefined ? 'internal' : frame.code;
      const message = frame.message === undefined ? '' : frame.message;
      if (typeof code !== 'string' || typeof message !== 'string') return null;
      return topic === undefined ? {t: 'error', code, message} : {t: 'error', topic, code, message};
    }
    case 'lease_ack': {
      if (typeof frame.vid !== 'string' || typeof frame.ok !== 'boolean') return null;
      const ack: LeaseAck = {t: 'lease_ack', vid: frame.vid, ok: frame.ok};
      if (typeof frame.leaseUntil === 'number') ack.leaseUntil = frame.leaseUntil;
      if (typeof frame.disabled === 'boolean') ack.disabled = frame.disabled;
      if (typeof frame.error === 'string') ack.error = frame.error;
      return ack;
    }
    default:
      return null;
  }
}
