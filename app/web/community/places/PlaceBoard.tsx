// A place's board: the marina's upcoming events, the composer (a notice for an admin), and the
// posts in board order with the "new since you looked" line, each removable by its author or an
// admin after a second ask, and reportable by everyone else.

import {useState} from 'react';
import {messageOf} from '../../base/errors';
import {useCommunityCloud} from '../frame/community_cloud';
import {useBlocks} from '../messaging/block_set';
import {ReportButton} from '../messaging/ReportDialog';
import {EventCard} from './EventCard';
import {boardOrder, POST_LIMIT, type Post, placeName, upcomingEvents} from './place_model';
import type {PlaceSectionProps} from './place_section';
import {postToBoard, removePost} from './places_api';
import {useBoardVisit, useEvents, usePosts} from './use_places';

const timeOf = (at: number) => new Date(at).toLocaleString([], {dateStyle: 'medium', timeStyle: 'short'});

function postHeading(post: Post, placeLabel: string): string {
  const author = post.vesselName || post.userName || 'A vessel';
  switch (post.kind) {
    case 'notice':
      return post.urgent
        ? `🚨 Urgent from ${placeLabel}${post.pinned ? ' · 📌 Pinned' : ''}`
        : `📢 ${placeLabel} · ${author} · ${timeOf(post.createdAt)}`;
    case 'weather':
      return `⚠️ Marine warning · ${timeOf(post.createdAt)}`;
    case 'arrival':
      return `⚓ ${post.body} · ${timeOf(post.createdAt)}`;
    case 'departure':
      return `↗ ${post.body} · ${timeOf(post.createdAt)}`;
    default:
      return `${author} · ${timeOf(post.createdAt)}`;
  }
}

export function PlaceBoard({place, vessel, isAdmin, onLine, now = Date.now}: PlaceSectionProps & {now?: () => number}) {
  const cloud = useCommunityCloud();
  const posts = usePosts(place.kind, place.id);
  const events = useEvents(place.kind === 'marina' ? place.id : null, now());
  const blocks = useBlocks(vessel.vid, cloud);
  const lastSeen = useBoardVisit(place.kind, place.id, now);
  const [draft, setDraft] = useState('');
  const [asNotice, setAsNotice] = useState(false);
  const [removing, setRemoving] = useState<string | null>(null);
  const name = placeName(place);
  const board = boardOrder(posts, now(), lastSeen, blocks);
  const upcoming = place.kind === 'marina' ? upcomingEvents(events, now()) : [];
  const me = {vid: vessel.vid, uid: vessel.uid};

  return (
    <div className="community-board">
      {upcoming.length > 0 && (
        <section aria-label={`Upcoming at ${name}`}>
          <h3>Upcoming at {name}</h3>
          {upcoming.map((e) => (
            <EventCard key={e.id} event={e} marinaId={place.id} vessel={vessel} />
          ))}
        </section>
      )}
      {!vessel.isDemo && vessel.vid !== '' && (
        <div className="glass-card">
          <textarea
            className="form-input"
            aria-label={`Post to ${name}…`}
            placeholder={`Post to ${name}…`}
            maxLength={POST_LIMIT}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
          />
          <span className="community-note">{draft.length}/1000</span>
          {isAdmin && (
            <label>
              <input type="checkbox" checked={asNotice} onChange={(e) => setAsNotice(e.target.checked)} />
              Post as a notice
              <span className="community-note"> A notice is shown as coming from {name}, not from your vessel.</span>
            </label>
          )}
          <button
            type="button"
            className="btn-primary"
            disabled={draft.trim() === ''}
            onClick={() =>
              postToBoard(vessel.vid, place.kind, place.id, asNotice, draft.trim(), cloud).then(
                () => setDraft(''),
                () => onLine('Could not post.'),
              )
            }
          >
            Post
          </button>
        </div>
      )}
      {board.posts.length === 0 && <p>Nothing on the board yet.</p>}
      <ol className="plain-list community-posts">
        {board.posts.map((post) => {
          const mine = post.authorVehicleId === vessel.vid || post.authorUid === vessel.uid;
          const event = post.kind === 'event' ? events.find((e) => e.id === post.eventId) : undefined;
          return (
            <li key={post.id} className={post.kind === 'notice' ? 'glass-card community-notice' : 'community-post'}>
              {board.separatorBefore === post.id && <p className="community-separator">new since you looked</p>}
              {event ? (
                <EventCard event={event} marinaId={place.id} vessel={vessel} />
              ) : (
                <>
                  <p className={post.kind === 'arrival' || post.kind === 'departure' ? 'community-note' : undefined}>
                    {postHeading(post, place.label || name)}
                  </p>
                  {post.kind !== 'arrival' && post.kind !== 'departure' && (
                    <p className="community-text">{post.body}</p>
                  )}
                </>
              )}
              {(mine || isAdmin) &&
                (removing === post.id ? (
                  <span role="alertdialog" aria-label="Remove for everyone?">
                    Remove for everyone? This removes the post for everyone
                    <button
                      type="button"
                      className="btn-danger-glow"
                      onClick={() =>
                        removePost(vessel.vid, place.kind, place.id, post.id, cloud).then(
                          () => setRemoving(null),
                          (reason) => onLine(messageOf(reason)),
                        )
                      }
                    >
                      Remove
                    </button>
                  </span>
                ) : (
                  <button type="button" className="btn-secondary" onClick={() => setRemoving(post.id)}>
                    Remove
                  </button>
                ))}
              {!mine && (
                <ReportButton
                  subject={{
                    what: 'post',
                    target: {type: 'boardPost', placeKind: place.kind, placeId: place.id, postId: post.id},
                    authorVid: post.authorVehicleId,
                    authorUid: post.authorUid,
                    name: post.vesselName,
                  }}
                  me={me}
                />
              )}
            </li>
          );
        })}
      </ol>
    </div>
  );
}
