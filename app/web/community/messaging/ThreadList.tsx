// The conversation list: the buttons that start a conversation, who reads what, the vessel's
// group invitations with Accept and Decline, and the conversations by section with their marks
// (unread, the kind or the other person's photo, muted) and a bell each.

import {useState} from 'react';

import {ResultLine} from '../../ui/ResultLine';
import {DEMO_READ_ONLY} from '../../vessel/texts';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {groupRespond, saveMutes} from './messaging_api';
import {
  isMuted,
  isUnread,
  MUTE_FAILED,
  SECTIONS,
  type Thread,
  threadSection,
  threadTitle,
  withThreadMuteToggled,
} from './messaging_model';
import {ThreadIcon} from './ThreadIcon';
import {useThreads} from './use_threads';

const timeOf = (at: number) => new Date(at).toLocaleString([], {dateStyle: 'short', timeStyle: 'short'});

export function ThreadList({vessel, go}: {vessel: CommunityVessel; go: GoSocial}) {
  const cloud = useCommunityCloud();
  const {threads, reads, mutes, invites} = useThreads(vessel.uid, vessel.vid);
  const [line, setLine] = useState<string | null>(null);
  const withVessel = vessel.vid !== '';

  const toggleMute = async (thread: Thread) => {
    try {
      await saveMutes(withThreadMuteToggled(mutes, thread.id), cloud);
    } catch {
      setLine(MUTE_FAILED);
    }
  };
  const answer = async (threadId: string, accept: boolean) => {
    try {
      await groupRespond(vessel.vid, threadId, accept, cloud);
    } catch {
      setLine('Could not answer that invitation.');
    }
  };

  return (
    <div className="community-chats">
      <h2>Chats</h2>
      {vessel.isDemo ? (
        <p className="community-note">{DEMO_READ_ONLY}</p>
      ) : (
        <div className="community-row">
          <button type="button" className="btn-primary" onClick={() => go({segment: 'chats', page: 'new-dm'})}>
            {withVessel ? '＋ Message a vessel' : '＋ Message someone'}
          </button>
          {withVessel && (
            <button type="button" className="btn-secondary" onClick={() => go({segment: 'chats', page: 'new-group'})}>
              ＋ Group
            </button>
          )}
        </div>
      )}
      <p className="community-note">
        {withVessel
          ? 'Messages are between vessels — everyone with crew access to either boat can read a vessel thread.'
          : 'You message the crews of boats you are a friend of, one person at a time, once they have opened direct messages.'}{' '}
        Kept for one year.
      </p>
      {invites.map((invite) => (
        <div key={invite.threadId} className="glass-card">
          <p>✉️ Invited to {invite.title}</p>
          <p className="community-note">
            Accepting lets your crew read everything already said there. It does not change who can message you
            directly.
          </p>
          <button type="button" className="btn-secondary" onClick={() => void answer(invite.threadId, false)}>
            Decline
          </button>
          <button type="button" className="btn-primary" onClick={() => void answer(invite.threadId, true)}>
            Accept
          </button>
        </div>
      ))}
      {threads.length === 0 && invites.length === 0 && <p>No conversations yet.</p>}
      {SECTIONS.map((section) => {
        const inSection = threads.filter((t) => threadSection(t) === section);
        if (inSection.length === 0) return null;
        return (
          <section key={section} aria-label={section}>
            <h3>{section}</h3>
            {inSection.map((thread) => {
              const muted = isMuted(mutes, {threadId: thread.id});
              return (
                <div key={thread.id} className="community-row">
                  <button
                    type="button"
                    className="community-thread"
                    onClick={() => go({segment: 'chats', page: 'thread', threadId: thread.id})}
                  >
                    {isUnread(thread, reads) ? '● ' : ''}
                    <ThreadIcon thread={thread} myUid={vessel.uid} /> {threadTitle(thread, vessel.vid, vessel.uid)}
                    {muted ? ' · muted' : ''}
                    {thread.lastMessageAt > 0 ? ` · ${timeOf(thread.lastMessageAt)}` : ''}
                  </button>
                  <button
                    type="button"
                    className="btn-secondary"
                    aria-label={muted ? 'Unmute this conversation' : 'Mute this conversation'}
                    onClick={() => void toggleMute(thread)}
                  >
                    {muted ? '🔕' : '🔔'}
                  </button>
                </div>
              );
            })}
          </section>
        );
      })}
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}
