// An alarm episode as the cloud keeps it, vehicles/{vid}/alarmEpisodes/{episode}: one going-off
// of an alarm the cloud raised for the vessel, which the crew acknowledge, dismiss, resolve and
// comment on together. Read defensively: missing texts are "", missing numbers 0, and a record
// without a proper episode id is no episode at all.

import {asList, isRecord} from '../../base/json';

export type EpisodeState = 'active' | 'acknowledged' | 'resolved';

/** How the member sees the episode: as one of the crew, or as a friend it was escalated to. */
export type EpisodeRole = 'crew' | 'friend';

export interface EpisodeComment {
  /** The member who wrote it. */
  by: string;
  name: string;
  text: string;
  at: number;
}

export interface AlarmEpisode {
  /** The record id: the episode's name. */
  id: string;
  vid: string;
  /** Changes each time the same alarm goes off again. */
  episodeId: string;
  kind: string;
  category: string;
  state: EpisodeState;
  startedAt: number;
  headline: string;
  body: string;
  friendEscalation: string;
  escalatedAt: number;
  ackByName: string;
  ackAt: number;
  resolvedBy: string;
  resolvedByName: string;
  resolvedAt: number;
  comments: EpisodeComment[];
  dismissible: boolean;
  dismissedBy: string[];
}

const EPISODE_ID = /^[0-9a-f]{16,64}$/;

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const number = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function comments(value: unknown): EpisodeComment[] {
  return asList(value).flatMap((item) => {
    if (!isRecord(item) || typeof item.text !== 'string') return [];
    return [{by: text(item.by), name: text(item.name), text: item.text, at: number(item.at)}];
  });
}

export function readEpisode(id: string, data: unknown): AlarmEpisode | null {
  if (!isRecord(data)) return null;
  const episodeId = text(data.episodeId);
  if (!EPISODE_ID.test(episodeId)) return null;
  const state = data.state === 'acknowledged' || data.state === 'resolved' ? data.state : 'active';
  return {
    id,
    vid: text(data.vid),
    episodeId,
    kind: text(data.kind),
    category: text(data.category),
    state,
    startedAt: number(data.startedAt),
    headline: text(data.headline),
    body: text(data.body),
    friendEscalation: text(data.friendEscalation),
    escalatedAt: number(data.escalatedAt),
    ackByName: text(data.ackByName),
    ackAt: number(data.ackAt),
    resolvedBy: text(data.resolvedBy),
    resolvedByName: text(data.resolvedByName),
    resolvedAt: number(data.resolvedAt),
    comments: comments(data.comments),
    dismissible: data.dismissible === true,
    dismissedBy: asList(data.dismissedBy).filter((uid): uid is string => typeof uid === 'string' && uid !== ''),
  };
}

/** The vessel's friends have been told of it. */
export function friendsTold(episode: AlarmEpisode): boolean {
  return episode.friendEscalation === 'immediate' || episode.friendEscalation === 'sent';
}
