// The alarm episodes' calls: a member of the vessel acknowledges, dismisses, resolves or comments
// on an episode kept at vehicles/{vid}/alarmEpisodes/{episode}; each change reaches the feed. An
// episode that was resolved, or that has gone off again since (another episodeId), has ended.

import {asList, asRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

export const EPISODE_ENDED = 'That alarm has already ended.';
export const COMMENT_LIMIT = 280;

function memberName(cloud: FakeCloud, uid: string): string {
  const user = cloud.signIn.byUid(uid);
  return user?.displayName || user?.email || uid;
}

function episodeOf(cloud: FakeCloud, uid: string, body: JsonRecord): {path: string; data: JsonRecord} {
  const {vid, episode, episodeId} = body;
  if (typeof vid !== 'string' || typeof episode !== 'string' || typeof episodeId !== 'string') {
    throw new CloudFailure(400, 'bad_request', 'vid, episode and episodeId are needed.');
  }
  const vessel = cloud.documents.peek(uid, `vehicles/${vid}`);
  if (!vessel || !asList(vessel.allowedUsers).includes(uid)) {
    throw new CloudFailure(403, 'forbidden', 'You are not crew on this vessel.');
  }
  const path = `vehicles/${vid}/alarmEpisodes/${episode}`;
  const data = cloud.documents.peek(uid, path);
  if (!data) throw new CloudFailure(404, 'not_found', 'There is no such alarm.');
  if (data.episodeId !== episodeId || data.state === 'resolved') {
    throw new CloudFailure(409, 'episode_ended', EPISODE_ENDED);
  }
  return {path, data};
}

type Act = (episode: JsonRecord, uid: string, name: string, body: JsonRecord) => {next: JsonRecord; already: boolean};

const ACTIONS: Record<string, Act> = {
  ack: (episode, uid, name) =>
    episode.state === 'acknowledged'
      ? {next: episode, already: true}
      : {next: {...episode, state: 'acknowledged', ackBy: uid, ackByName: name, ackAt: Date.now()}, already: false},
  dismiss: (episode, uid) => {
    if (episode.dismissible !== true) throw new CloudFailure(400, 'not_dismissible', 'This alarm cannot be dismissed.');
    const dismissedBy = asList(episode.dismissedBy);
    if (dismissedBy.includes(uid)) return {next: episode, already: true};
    return {next: {...episode, dismissedBy: [...dismissedBy, uid]}, already: false};
  },
  resolve: (episode, uid, name) => ({
    next: {...episode, state: 'resolved', resolvedBy: uid, resolvedByName: name, resolvedAt: Date.now()},
    already: false,
  }),
  comment: (episode, uid, name, body) => {
    const text = typeof body.comment === 'string' ? body.comment.trim() : '';
    if (text === '') throw new CloudFailure(400, 'empty_comment', 'Write something first.');
    if (text.length > COMMENT_LIMIT) throw new CloudFailure(400, 'comment_too_long', 'That comment is too long.');
    const comment = {by: uid, name, text, at: Date.now()};
    return {next: {...episode, comments: [...asList(episode.comments), comment]}, already: false};
  },
};

export const routes: Route[] = [
  {
    method: 'POST',
    path: '/api/alarms/:action',
    handle: ({uid, params, body}, cloud) => {
      const act = ACTIONS[params.action as string];
      if (!act) throw new CloudFailure(404, 'not_found', `There is no alarm action ${params.action}.`);
      const request = asRecord(body);
      const {path, data} = episodeOf(cloud, uid, request);
      const {next, already} = act(data, uid, memberName(cloud, uid), request);
      if (next !== data) cloud.documents.write(path, next);
      return {ok: true, already};
    },
  },
];
