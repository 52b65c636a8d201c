// One alarm episode: what went off and when, who has it, the member's actions, and the crew's
// comments. Everything the cloud or a member wrote is shown as text. A failed action says why
// inside the view.

import {LimitNote} from '../../ui/LimitNote';
import './episodes.css';

import {type FormEvent, useState} from 'react';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {cloudSession} from '../../cloud/session';
import type {AlarmEpisode, EpisodeRole} from './episode';
import {type ActionResult, type EpisodeAction, sendEpisodeAction} from './episode_calls';
import {
  ACKNOWLEDGE_FOR_ALL,
  ADD_A_COMMENT,
  ALARM,
  ALREADY_ENDED,
  COMMENT_LIMIT,
  COMMENT_PLACEHOLDER,
  COULD_NOT_SEND,
  clockTime,
  DISMISS,
  episodeStatusLine,
  IVE_GOT_IT,
  MARK_RESOLVED,
  REPORT,
  SEND,
  SENDING,
  SOMEONE,
  YOU_ACKNOWLEDGED,
} from './texts';

export interface CommentReport {
  type: 'alarmComment';
  vid: string;
  episode: string;
  at: number;
}

export interface EpisodeViewProps {
  episode: AlarmEpisode;
  role: EpisodeRole;
  /** The vessel, when the record does not say. */
  vid?: string;
  cloud?: CloudCallOptions;
  /** The signed-in member; the cloud session's by default. */
  me?: string | null;
  /** Members this user has blocked: their comments are not shown. */
  blocked?: ReadonlySet<string>;
  /** Reports another member's comment; without it no report is offered. */
  onReport?: (target: CommentReport) => void;
}

const NOBODY_BLOCKED: ReadonlySet<string> = new Set();

function failureText(result: Extract<ActionResult, {ok: false}>): string {
  return result.ended ? ALREADY_ENDED : result.error || COULD_NOT_SEND;
}

export function EpisodeView({
  episode,
  role,
  vid = episode.vid,
  cloud,
  me = cloudSession().uid(),
  blocked = NOBODY_BLOCKED,
  onReport,
}: EpisodeViewProps) {
  const [busy, setBusy] = useState<EpisodeAction | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [comment, setComment] = useState('');
  // The episode whose acknowledgement the cloud said keeps alerting the crew.
  const [keepsRepeatingFor, setKeepsRepeatingFor] = useState<string | null>(null);

  const crew = role === 'crew';
  const active = episode.state === 'active';
  const resolved = episode.state === 'resolved';
  const dismissedByMe = me !== null && episode.dismissedBy.includes(me);
  const friendAcknowledged = role === 'friend' && active && (dismissedByMe || keepsRepeatingFor === episode.episodeId);

  const send = async (action: EpisodeAction, text?: string) => {
    if (busy) return;
    setBusy(action);
    setError(null);
    const result = await sendEpisodeAction(
      action,
      {vid, episode: episode.id, episodeId: episode.episodeId},
      'app',
      text,
      cloud,
    );
    setBusy(null);
    if (!result.ok) {
      setError(failureText(result));
      return;
    }
    if (action === 'ack' && result.keepsRepeating) setKeepsRepeatingFor(episode.episodeId);
    if (action === 'comment') setComment('');
  };

  const button = (action: EpisodeAction, label: string, extra: {pressed?: boolean; disabled?: boolean} = {}) => (
    <button
      type="button"
      className="btn-secondary"
      disabled={busy !== null || extra.disabled === true}
      aria-pressed={extra.pressed}
      onClick={() => void send(action)}
    >
      {busy === action ? SENDING : label}
    </button>
  );

  const submitComment = (event: FormEvent) => {
    event.preventDefault();
    const text = comment.trim();
    if (text !== '') void send('comment', text);
  };

  return (
    <article className="episode">
      <p>
        <strong>{episode.headline || ALARM}</strong>
        {episode.startedAt > 0 && ` · ${clockTime(episode.startedAt)}`}
      </p>
      {episode.body && <p>{episode.body}</p>}
      <p className={active ? 'episode-status-active' : 'episode-status-settled'}>
        {friendAcknowledged ? YOU_ACKNOWLEDGED : episodeStatusLine(episode, role)}
      </p>
      <div className="episode-actions">
        {active && !friendAcknowledged && button('ack', crew && episode.dismissible ? ACKNOWLEDGE_FOR_ALL : IVE_GOT_IT)}
        {crew &&
          episode.dismissible &&
          active &&
          button('dismiss', DISMISS, {pressed: dismissedByMe, disabled: dismissedByMe})}
        {crew && !resolved && button('resolve', MARK_RESOLVED)}
      </div>
      {episode.comments.length > 0 && (
        <ul className="episode-comments">
          {episode.comments
            .filter((c) => !blocked.has(c.by))
            .map((c) => (
              <li key={`${c.by}-${c.at}-${c.text}`}>
                <strong>{`${c.name || SOMEONE}:`}</strong> {c.text}
                {c.at > 0 && <span className="episode-comment-time">{clockTime(c.at)}</span>}
                {onReport && c.by !== me && (
                  <button
                    type="button"
                    className="btn-secondary"
                    onClick={() => onReport({type: 'alarmComment', vid, episode: episode.id, at: c.at})}
                  >
                    {REPORT}
                  </button>
                )}
              </li>
            ))}
        </ul>
      )}
      {!resolved && (
        <form className="episode-comment-form" onSubmit={submitComment}>
          <input
            className="form-input"
            aria-label={ADD_A_COMMENT}
            placeholder={COMMENT_PLACEHOLDER}
            maxLength={COMMENT_LIMIT}
            value={comment}
            onChange={(event) => setComment(event.target.value)}
          />
          <LimitNote length={comment.length} max={COMMENT_LIMIT} />
          <button type="submit" className="btn-primary" disabled={busy !== null || comment.trim() === ''}>
            {busy === 'comment' ? SENDING : SEND}
          </button>
        </form>
      )}
      {error && (
        <p className="episode-error" role="alert">
          {error}
        </p>
      )}
    </article>
  );
}
