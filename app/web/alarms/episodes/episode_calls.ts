// The cloud's side of the episodes: the vessel's open episodes watched live, and the four
// actions a member sends (ack, dismiss, resolve, comment). An action answers what happened as
// a value, never throwing.

import {messageOf} from '../../base/errors';
import {isRecord} from '../../base/json';
import {type CloudCallOptions, cloudCall} from '../../cloud/cloud_call';
import {onFeedQuerySnapshot} from '../../cloud/listeners';
import {type AlarmEpisode, readEpisode} from './episode';
import {failedWith, NETWORK_ERROR, SIGN_IN_FIRST} from './texts';

export type EpisodeAction = 'ack' | 'dismiss' | 'resolve' | 'comment';

export interface EpisodeRef {
  vid: string;
  episode: string;
}

export type ActionResult =
  | {ok: true; already: boolean; keepsRepeating: boolean}
  | {ok: false; status?: number; ended?: boolean; error: string};

export const OPEN_LIMIT = 20;

export const episodesPath = (vid: string) => `vehicles/${vid}/alarmEpisodes`;

const newestFirst = (a: AlarmEpisode, b: AlarmEpisode) => b.startedAt - a.startedAt;

/** The vessel's active and acknowledged episodes, newest first; none when the cloud cannot say. */
export function watchOpenEpisodes(
  vid: string,
  onList: (episodes: AlarmEpisode[]) => void,
  limit: number = OPEN_LIMIT,
): () => void {
  return onFeedQuerySnapshot(
    {collection: episodesPath(vid), where: [{field: 'state', op: 'in', value: ['active', 'acknowledged']}], limit},
    (snapshot) => {
      const episodes = snapshot.docs.flatMap((doc) => readEpisode(doc.id, doc.data()) ?? []);
      onList(episodes.sort(newestFirst));
    },
    () => onList([]),
  );
}

function parsed(text: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : {};
  } catch {
    return {};
  }
}

export async function sendEpisodeAction(
  action: EpisodeAction,
  {vid, episode, episodeId}: EpisodeRef & {episodeId: string},
  via = 'app',
  comment?: string,
  options: CloudCallOptions = {},
): Promise<ActionResult> {
  const body: Record<string, unknown> = {vid, episode, episodeId, via};
  if (comment !== undefined) body.comment = comment;
  const answer = await cloudCall(`/api/alarms/${action}`, {method: 'POST', body, auth: 'member'}, options);
  if (answer.kind === 'signed-out') return {ok: false, error: SIGN_IN_FIRST};
  if (answer.kind === 'no-answer') return {ok: false, error: messageOf(answer.reason, NETWORK_ERROR)};
  const reply = parsed(answer.text);
  if (answer.status >= 200 && answer.status <= 299) {
    return {ok: true, already: reply.already === true, keepsRepeating: reply.keepsRepeating === true};
  }
  return {
    ok: false,
    status: answer.status,
    ended: reply.code === 'episode_ended',
    error: typeof reply.error === 'string' && reply.error !== '' ? reply.error : failedWith(answer.status),
  };
}
