// The words of the alarm episodes, and the status line of an episode.

import {formatTime} from '../../vessel/time';
import type {AlarmEpisode, EpisodeRole} from './episode';
import {friendsTold} from './episode';

export const ALARM = 'Alarm';
export const ACKNOWLEDGE_FOR_ALL = 'Acknowledge for All';
export const IVE_GOT_IT = 'I’ve got it';
export const DISMISS = 'Dismiss';
export const MARK_RESOLVED = 'Mark resolved';
export const SENDING = 'Sending…';
export const ADD_A_COMMENT = 'Add a comment';
export const COMMENT_PLACEHOLDER = 'Add a comment (e.g. On my way)';
export const SEND = 'Send';
export const COMMENT_LIMIT = 280;
export const SOMEONE = 'Someone';
export const REPORT = 'Report';
export const ALREADY_ENDED = 'That alarm has already ended.';
export const COULD_NOT_SEND = 'Could not send.';
export const SIGN_IN_FIRST = 'Sign in first.';
export const NETWORK_ERROR = 'Network error';
export const failedWith = (status: number) => `Failed (${status})`;
export const YOU_ACKNOWLEDGED = 'You acknowledged. The crew is still being alerted.';
export const FRIENDS_TOLD = ' Your friends have been told.';
export const openAlarmsTitle = (count: number) => `Open alarms (${count})`;

/** A clock time of the vessel's, hours and minutes. */
export const clockTime = (ms: number) => formatTime(ms, {hour: '2-digit', minute: '2-digit'});

export function episodeStatusText(episode: AlarmEpisode): string {
  switch (episode.state) {
    case 'resolved':
      if (episode.resolvedBy === 'sensor') return `Cleared — the alarm stopped at ${clockTime(episode.resolvedAt)}.`;
      return `Resolved by ${episode.resolvedByName || 'the crew'} at ${clockTime(episode.resolvedAt)}.`;
    case 'acknowledged':
      return `${episode.ackByName || SOMEONE} has it (${clockTime(episode.ackAt)}).`;
    default:
      return 'Nobody has said they’ve got it yet.';
  }
}

/** The status line as the member reads it: the crew also hear that the friends were told. */
export function episodeStatusLine(episode: AlarmEpisode, role: EpisodeRole): string {
  const told = role === 'crew' && episode.state !== 'resolved' && friendsTold(episode);
  return `${episodeStatusText(episode)}${told ? FRIENDS_TOLD : ''}`;
}
