// The Chats segment: the conversation list with group invitations, one conversation with its
// composer and members, and starting a conversation with a vessel, a person or a new group.

import {useEffect, useRef, useState} from 'react';
import {messageOf} from '../../base/errors';
import {ResultLine} from '../../ui/ResultLine';
import {DEMO_READ_ONLY} from '../../vessel/texts';
import {useCommunityCloud} from '../frame/community_cloud';
import type {SocialRoute} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {type FriendBoat, listFriendBoats} from '../friends/friends_api';
import {personPhoto} from '../profile/profile_api';
import {refreshBlocks, useBlocks} from './block_set';
import {
  blockVessel,
  createGroup,
  type DmTarget,
  dmTargets,
  groupInvite,
  groupLeave,
  groupModerator,
  groupRemove,
  groupRespond,
  hideMessage,
  markRead,
  type Resolved,
  resolvePerson,
  resolveVessel,
  type SendTarget,
  saveMutes,
  sendMessage,
} from './messaging_api';
import {
  authorLabel,
  canRemove,
  canSetModerator,
  crewThreadId,
  groupMembers,
  groupRole,
  isMuted,
  isUnread,
  MESSAGE_LIMIT,
  type Message,
  type Mutes,
  messageProblem,
  SECTIONS,
  type Thread,
  threadIcon,
  threadSection,
  threadTitle,
  visibleMessages,
} from './messaging_model';
import {ReportButton} from './ReportDialog';
import {useMessages, useThreads} from './use_threads';

type Go = (route: SocialRoute) => void;

export interface ChatsSegmentProps {
  route: Extract<SocialRoute, {segment: 'chats'}>;
  go: Go;
  vessel: CommunityVessel;
}

const timeOf = (at: number) => new Date(at).toLocaleString([], {dateStyle: 'short', timeStyle: 'short'});

export function ChatsSegment({route, go, vessel}: ChatsSegmentProps) {
  if (route.page === 'thread') return <ThreadView threadId={route.threadId} vessel={vessel} go={go} />;
  if (route.page === 'new-dm')
    return vessel.vid === '' ? <MessageSomeone uid={vessel.uid} /> : <MessageVessel vessel={vessel} go={go} />;
  if (route.page === 'new-group') return <NewGroup vessel={vessel} go={go} />;
  return <ThreadList vessel={vessel} go={go} />;
}

function useFriendBoats(uid: string | null): FriendBoat[] | null {
  const cloud = useCommunityCloud();
  const [boats, setBoats] = useState<FriendBoat[] | null>(null);
  useEffect(() => {
    listFriendBoats({...cloud, uid}).then(setBoats, () => setBoats([]));
  }, [uid, cloud]);
  return boats;
}

function ThreadList({vessel, go}: {vessel: CommunityVessel; go: Go}) {
  const cloud = useCommunityCloud();
  const {threads, reads, mutes, invites} = useThreads(vessel.uid, vessel.vid);
  const [line, setLine] = useState<string | null>(null);
  const withVessel = vessel.vid !== '';

  const toggleMute = async (thread: Thread) => {
    const muted = mutes.threadIds.includes(thread.id);
    const next: Mutes = {
      ...mutes,
      threadIds: muted ? mutes.threadIds.filter((id) => id !== thread.id) : [...mutes.threadIds, thread.id],
    };
    try {
      await saveMutes(next, cloud);
    } catch {
      setLine('Could not change mute.');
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
                    {threadIcon(thread)} {threadTitle(thread, vessel.vid, vessel.uid)}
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

/** The text area, its counter and Send; blank and over-long texts are refused before sending. */
export function Composer({
  send,
  placeholder = 'Message…',
}: {
  send: (text: string) => Promise<void>;
  placeholder?: string;
}) {
  const [draft, setDraft] = useState('');
  const [line, setLine] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    const problem = messageProblem(draft);
    if (problem) {
      setLine(problem);
      return;
    }
    setBusy(true);
    try {
      await send(draft);
      setDraft('');
      setLine(null);
    } catch (reason) {
      setLine(messageOf(reason, 'Could not send.') || 'Could not send.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="community-composer">
      <textarea
        className="form-input"
        aria-label="Message"
        placeholder={placeholder}
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
      />
      <span className="community-note">
        {draft.length}/{MESSAGE_LIMIT}
      </span>
      <button type="button" className="btn-primary" disabled={busy} onClick={() => void submit()}>
        Send
      </button>
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}

export function sendTargetOf(thread: Thread, myVid: string, myUid: string | null): SendTarget {
  switch (thread.kind) {
    case 'group':
      return {kind: 'group', threadId: thread.id};
    case 'crew':
      return {kind: 'crew'};
    case 'dm':
      return {
        kind: 'dm',
        targetUid: thread.userIds.find((u) => u !== myUid) ?? '',
        targetVehicleId: thread.vehicleIds.find((v) => v !== myVid) ?? '',
      };
    default:
      return {kind: 'vessel', targetVehicleId: thread.vehicleIds.find((v) => v !== myVid) ?? ''};
  }
}

/** The messages of one conversation, day by day. */
export function MessageList({
  threadId,
  messages,
  me,
  onHide,
}: {
  threadId: string;
  messages: Message[];
  me: {vid: string; uid: string | null};
  onHide: (message: Message) => void;
}) {
  let day = '';
  return (
    <ol className="community-messages">
      {messages.map((m) => {
        const thisDay = new Date(m.sentAt).toDateString();
        const heading = thisDay !== day;
        day = thisDay;
        return (
          <li key={m.id}>
            {heading && <h4 className="community-separator">{new Date(m.sentAt).toLocaleDateString()}</h4>}
            <p className="community-note">
              {authorLabel(m.vesselName, m.userName)} ·{' '}
              {new Date(m.sentAt).toLocaleTimeString([], {timeStyle: 'short'})}
            </p>
            <p className="community-text">{m.text}</p>
            <button
              type="button"
              className="btn-secondary"
              title="Hide this message from your view. It stays in everyone else's."
              onClick={() => onHide(m)}
            >
              Hide
            </button>
            {m.authorUid !== me.uid && (
              <ReportButton
                subject={{
                  what: 'message',
                  target: {type: 'message', threadId, messageId: m.id},
                  authorVid: m.authorVehicleId,
                  authorUid: m.authorUid,
                  name: m.vesselName || m.userName,
                }}
                me={me}
              />
            )}
          </li>
        );
      })}
    </ol>
  );
}

function ThreadView({threadId, vessel, go}: {threadId: string; vessel: CommunityVessel; go: Go}) {
  const cloud = useCommunityCloud();
  const {thread: live, messages} = useMessages(threadId);
  const {reads, mutes} = useThreads(vessel.uid, vessel.vid);
  const blocks = useBlocks(vessel.vid, cloud);
  const [line, setLine] = useState<string | null>(null);
  const [panel, setPanel] = useState<'members' | 'block' | null>(null);
  const marked = useRef(0);
  const thread =
    live ?? (threadId === crewThreadId(vessel.vid) ? {...emptyThread(threadId), kind: 'crew' as const} : null);
  const me = {vid: vessel.vid, uid: vessel.uid};
  const shown = visibleMessages(messages, vessel.uid, blocks);

  useEffect(() => {
    if (!thread || !isUnread(thread, reads) || marked.current >= thread.lastMessageAt) return;
    marked.current = thread.lastMessageAt;
    markRead(thread.id, thread.lastMessageAt, cloud).catch(() => {});
  }, [thread, reads, cloud]);

  if (!thread) return <p>Loading…</p>;
  const muted = isMuted(mutes, {threadId});
  const other = thread.vehicleIds.find((v) => v !== vessel.vid) ?? '';
  const person = thread.userIds.find((u) => u !== vessel.uid) ?? '';
  const title = threadTitle(thread, vessel.vid, vessel.uid);

  const toggleMute = () =>
    saveMutes(
      {...mutes, threadIds: muted ? mutes.threadIds.filter((id) => id !== threadId) : [...mutes.threadIds, threadId]},
      cloud,
    ).catch(() => setLine('Could not change mute.'));

  return (
    <div className="community-thread-view">
      <header className="community-row">
        <button type="button" className="btn-secondary" onClick={() => go({segment: 'chats', page: 'list'})}>
          ← Back
        </button>
        <h2>{title}</h2>
        <button type="button" className="btn-secondary" onClick={() => void toggleMute()}>
          {muted ? '🔕 Muted' : '🔔 Mute'}
        </button>
        {thread.kind === 'group' && (
          <button
            type="button"
            className="btn-secondary"
            onClick={() => setPanel(panel === 'members' ? null : 'members')}
          >
            👥 Members ({groupMembers(thread).length})
          </button>
        )}
        {thread.kind === 'vessel' && other && (
          <ReportButton
            label="Report…"
            subject={{what: 'vessel', target: {type: 'vesselProfile', vid: other}, authorVid: other, name: title}}
            me={me}
          />
        )}
        {thread.kind === 'dm' && person && (
          <ReportButton
            label="Report…"
            subject={{what: 'person', target: {type: 'personProfile', uid: person}, authorUid: person, name: title}}
            me={me}
          />
        )}
        {thread.kind === 'vessel' && other && vessel.vid !== '' && !vessel.isDemo && (
          <button type="button" className="btn-secondary" onClick={() => setPanel('block')}>
            Block…
          </button>
        )}
      </header>
      {panel === 'block' && (
        <BlockVessel
          name={title}
          onCancel={() => setPanel(null)}
          onBlock={async (report, reason) => {
            await blockVessel(vessel.vid, other, report, reason, cloud);
            await refreshBlocks(vessel.vid, cloud);
            go({segment: 'chats', page: 'list'});
          }}
        />
      )}
      {panel === 'members' && thread.kind === 'group' && <GroupMembers thread={thread} vessel={vessel} go={go} />}
      {thread.kind === 'crew' && (
        <p className="community-note">Everyone with crew access to this vessel. Always available.</p>
      )}
      {shown.length === 0 && <p>No messages yet.</p>}
      <MessageList
        threadId={threadId}
        messages={shown}
        me={me}
        onHide={(m) => void hideMessage(threadId, m.id, cloud).catch(() => setLine('Could not hide.'))}
      />
      {!vessel.isDemo && (
        <Composer
          send={async (text) => {
            await sendMessage(vessel.vid || null, sendTargetOf(thread, vessel.vid, vessel.uid), text, cloud);
          }}
        />
      )}
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}

function emptyThread(id: string): Thread {
  return {
    id,
    kind: 'vessel',
    vehicleIds: [],
    userIds: [],
    title: '',
    participants: [],
    lastMessageAt: 0,
    names: {},
    ownerVid: '',
    moderatorVids: [],
    invitedVids: [],
  };
}

export function BlockVessel({
  name,
  onBlock,
  onCancel,
}: {
  name: string;
  onBlock: (report: boolean, reason: string) => Promise<void>;
  onCancel: () => void;
}) {
  const [reason, setReason] = useState('');
  const [line, setLine] = useState<string | null>(null);
  const run = (report: boolean) =>
    onBlock(report, reason).catch((failure) => setLine(messageOf(failure, 'Could not block.') || 'Could not block.'));
  return (
    <div className="glass-card" role="dialog" aria-label={`Block ${name}?`}>
      <h3>Block {name}?</h3>
      <p>
        Blocking stops this vessel and everyone aboard it, direct messages included. Becoming friends with them again
        clears the block.
      </p>
      <label>
        Reason (only sent if you report)
        <textarea className="form-input" maxLength={500} value={reason} onChange={(e) => setReason(e.target.value)} />
      </label>
      <p className="community-note">
        Reporting opens a support ticket for our team and includes the last day of this conversation, both sides, so it
        can be reviewed in context.
      </p>
      <button type="button" className="btn-secondary" onClick={onCancel}>
        Cancel
      </button>
      <button type="button" className="btn-secondary" onClick={() => void run(false)}>
        Block
      </button>
      <button type="button" className="btn-danger-glow" onClick={() => void run(true)}>
        Report and block
      </button>
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}

function GroupMembers({thread, vessel, go}: {thread: Thread; vessel: CommunityVessel; go: Go}) {
  const cloud = useCommunityCloud();
  const boats = useFriendBoats(vessel.uid) ?? [];
  const [line, setLine] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<string | null>(null);
  const [leaving, setLeaving] = useState(false);
  const me = vessel.vid;
  const nameOf = (vid: string) => thread.names[vid] || vid;
  const act = async (work: () => Promise<unknown>, done: string, failure: string) => {
    try {
      await work();
      setLine(done);
    } catch {
      setLine(failure);
    }
  };
  const members = groupMembers(thread);
  const candidates = boats.filter((b) => !thread.vehicleIds.includes(b.vid) && !thread.invitedVids.includes(b.vid));

  return (
    <div className="glass-card">
      <h3>Members</h3>
      <p className="community-note">
        A group is made of vessels — everyone with crew access to each boat is in the conversation.
      </p>
      {members.map((vid) => {
        const role = groupRole(thread, vid);
        return (
          <div key={vid} className="community-row">
            <span>
              🛥 {nameOf(vid)}
              {vid === me ? ' · your vessel' : ''}
              {role === 'owner' ? ' · owner' : role === 'moderator' ? ' · moderator' : ''}
            </span>
            {canSetModerator(thread, me, vid) && (
              <button
                type="button"
                className="btn-secondary"
                onClick={() =>
                  void act(
                    () => groupModerator(me, thread.id, vid, role !== 'moderator', cloud),
                    role === 'moderator'
                      ? `${nameOf(vid)} is no longer a moderator.`
                      : `${nameOf(vid)} is now a moderator.`,
                    'Could not change that.',
                  )
                }
              >
                {role === 'moderator' ? 'Remove as moderator' : 'Make moderator'}
              </button>
            )}
            {canRemove(thread, me, vid) &&
              (confirm === vid ? (
                <span role="alertdialog" aria-label={`Remove ${nameOf(vid)}?`}>
                  Remove {nameOf(vid)}? They stop seeing this group. Their messages stay.
                  <button
                    type="button"
                    className="btn-danger-glow"
                    onClick={() =>
                      void act(
                        () => groupRemove(me, thread.id, vid, cloud),
                        `${nameOf(vid)} was removed. Their messages stay.`,
                        'Could not remove that vessel.',
                      ).then(() => setConfirm(null))
                    }
                  >
                    Remove
                  </button>
                </span>
              ) : (
                <button type="button" className="btn-secondary" onClick={() => setConfirm(vid)}>
                  Remove
                </button>
              ))}
          </div>
        );
      })}
      {thread.invitedVids.length > 0 && <h4>Invited</h4>}
      {thread.invitedVids.map((vid) => (
        <div key={vid} className="community-row">
          <span>🛥 {nameOf(vid)} · waiting</span>
          <button
            type="button"
            className="btn-secondary"
            onClick={() =>
              void act(
                () => groupRemove(me, thread.id, vid, cloud),
                'Invitation withdrawn.',
                'Could not withdraw that.',
              )
            }
          >
            Withdraw
          </button>
        </div>
      ))}
      <h4>Invite a vessel</h4>
      <p className="community-note">
        They join only if they accept — and once they do, they can read everything already in this group, not just what
        comes next.
      </p>
      {candidates.length === 0 && (
        <p className="community-note">Every vessel you are friends with is already here or already invited.</p>
      )}
      {candidates.map((b) => (
        <div key={b.vid} className="community-row">
          <span>{b.name || b.vid}</span>
          <button
            type="button"
            className="btn-secondary"
            onClick={() =>
              void act(
                () => groupInvite(me, thread.id, b.vid, cloud),
                `Invited ${b.name || b.vid}. They will see it in their Messages.`,
                'Could not invite that vessel.',
              )
            }
          >
            Invite
          </button>
        </div>
      ))}
      {leaving ? (
        <div role="alertdialog" aria-label="Leave group">
          <p>
            You will stop seeing this group. The messages you have already sent stay in it for everyone else.
            {groupRole(thread, me) === 'owner'
              ? ' You are the owner; the group carries on without one until it empties.'
              : ''}
          </p>
          <button type="button" className="btn-secondary" onClick={() => setLeaving(false)}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-danger-glow"
            onClick={() =>
              groupLeave(me, thread.id, cloud).then(
                () => go({segment: 'chats', page: 'list'}),
                () => setLine('Could not leave the group.'),
              )
            }
          >
            Leave
          </button>
        </div>
      ) : (
        <button type="button" className="btn-secondary" onClick={() => setLeaving(true)}>
          Leave group
        </button>
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}

function MessageVessel({vessel, go}: {vessel: CommunityVessel; go: Go}) {
  const cloud = useCommunityCloud();
  const boats = useFriendBoats(vessel.uid);
  const [resolved, setResolved] = useState<Record<string, Resolved>>({});
  const [people, setPeople] = useState<Record<string, DmTarget[] | string>>({});
  const others = (boats ?? []).filter((b) => b.vid !== vessel.vid);

  useEffect(() => {
    for (const boat of (boats ?? []).filter((b) => b.vid !== vessel.vid)) {
      void resolveVessel(vessel.vid, boat.vid, cloud).then((r) => setResolved((all) => ({...all, [boat.vid]: r})));
    }
  }, [boats, vessel.vid, cloud]);

  if (vessel.isDemo) return <p className="community-note">{DEMO_READ_ONLY}</p>;
  return (
    <div className="community-chats">
      <h2>Message a vessel</h2>
      {boats === null && <p>Checking who is reachable…</p>}
      {boats !== null && others.length === 0 && (
        <p>You are not friends with any vessels yet. Add a friend from the Friends list first.</p>
      )}
      {others.map((boat) => {
        const r = resolved[boat.vid];
        const aboard = people[boat.vid];
        return (
          <div key={boat.vid} className="glass-card">
            <div className="community-row">
              <span>🛥 {boat.name || boat.vid}</span>
              <button
                type="button"
                className="btn-primary"
                disabled={!r?.ok || r.threadId === ''}
                onClick={() => r && go({segment: 'chats', page: 'thread', threadId: r.threadId})}
              >
                Message
              </button>
              <button
                type="button"
                className="btn-secondary"
                onClick={() =>
                  dmTargets(vessel.vid, boat.vid, cloud).then(
                    (list) => setPeople((all) => ({...all, [boat.vid]: list})),
                    (reason) => setPeople((all) => ({...all, [boat.vid]: messageOf(reason)})),
                  )
                }
              >
                People…
              </button>
            </div>
            {r && !r.ok && <p className="community-note">{r.reason || 'Cannot message that vessel.'}</p>}
            {typeof aboard === 'string' && <p className="community-note">{aboard}</p>}
            {Array.isArray(aboard) && aboard.length === 0 && (
              <p className="community-note">
                Nobody aboard is open to direct messages yet. Message the vessel first — direct messages open once
                someone there has replied to you.
              </p>
            )}
            {Array.isArray(aboard) &&
              aboard.map((p) => (
                <p key={p.uid} className="community-note">
                  ✉️ {p.name}
                </p>
              ))}
          </div>
        );
      })}
    </div>
  );
}

function MessageSomeone({uid}: {uid: string | null}) {
  const cloud = useCommunityCloud();
  const boats = useFriendBoats(uid);
  const [people, setPeople] = useState<Record<string, DmTarget[] | string>>({});
  const [to, setTo] = useState<{person: DmTarget; boat: FriendBoat} | null>(null);
  const [sent, setSent] = useState<string | null>(null);
  return (
    <div className="community-chats">
      <h2>Message someone</h2>
      {boats === null && <p>Loading…</p>}
      {boats?.length === 0 && (
        <p>No boats have added you as a friend yet. Give a boat’s crew your pairing code (under You).</p>
      )}
      {boats?.map((boat) => {
        const aboard = people[boat.vid];
        return (
          <div key={boat.vid} className="glass-card">
            <span>🛥 {boat.name || boat.vid}</span>
            <button
              type="button"
              className="btn-secondary"
              onClick={() =>
                dmTargets(null, boat.vid, cloud).then(
                  (list) => setPeople((all) => ({...all, [boat.vid]: list})),
                  (reason) => setPeople((all) => ({...all, [boat.vid]: messageOf(reason)})),
                )
              }
            >
              People…
            </button>
            {typeof aboard === 'string' && <p className="community-note">{aboard}</p>}
            {Array.isArray(aboard) && aboard.length === 0 && (
              <p className="community-note">Nobody aboard has opened direct messages yet.</p>
            )}
            {Array.isArray(aboard) &&
              aboard.map((p) => (
                <button key={p.uid} type="button" className="btn-secondary" onClick={() => setTo({person: p, boat})}>
                  ✉️ {p.name}
                </button>
              ))}
          </div>
        );
      })}
      {to && (
        <div className="glass-card">
          <p>
            To {to.person.name} aboard {to.boat.name || to.boat.vid}
          </p>
          <Composer
            placeholder=""
            send={async (text) => {
              await sendMessage(
                null,
                {kind: 'dm', targetUid: to.person.uid, targetVehicleId: to.boat.vid},
                text,
                cloud,
              );
              setSent('Sent.');
            }}
          />
          {sent && <p className="community-note">{sent}</p>}
        </div>
      )}
    </div>
  );
}

function NewGroup({vessel, go}: {vessel: CommunityVessel; go: Go}) {
  const cloud = useCommunityCloud();
  const boats = useFriendBoats(vessel.uid) ?? [];
  const [title, setTitle] = useState('');
  const [picked, setPicked] = useState<string[]>([]);
  const [line, setLine] = useState<string | null>(null);
  if (vessel.isDemo) return <p className="community-note">{DEMO_READ_ONLY}</p>;
  if (vessel.vid === '') {
    return (
      <div className="glass-card">
        <h2>Groups are made of vessels</h2>
        <p>
          A group is a set of boats and their crews. Without a boat of your own you can be invited to one by a vessel,
          but not start one.
        </p>
      </div>
    );
  }
  return (
    <div className="glass-card">
      <h2>New group</h2>
      <p className="community-note">
        You invite vessels, not people — each boat's crew joins the conversation once that boat accepts. Until then they
        cannot see it.
      </p>
      <label>
        Group name
        <input className="form-input" maxLength={60} value={title} onChange={(e) => setTitle(e.target.value)} />
      </label>
      {boats.length === 0 && <p className="community-note">No friend vessels yet.</p>}
      {boats.map((b) => (
        <label key={b.vid}>
          <input
            type="checkbox"
            checked={picked.includes(b.vid)}
            onChange={() => setPicked((p) => (p.includes(b.vid) ? p.filter((x) => x !== b.vid) : [...p, b.vid]))}
          />
          {b.name || b.vid}
        </label>
      ))}
      <button
        type="button"
        className="btn-primary"
        onClick={() =>
          createGroup(vessel.vid, title.trim(), picked, cloud).then(
            (threadId) => go({segment: 'chats', page: 'thread', threadId}),
            () => setLine('Could not create the group.'),
          )
        }
      >
        Create and invite
      </button>
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}

/** Under a friend of the vessel: whether the messaging service can reach them, with "Message". */
export function FriendLine({vid, uid, go}: {vid: string; uid: string; go: Go}) {
  const cloud = useCommunityCloud();
  const [resolved, setResolved] = useState<Resolved | null>(null);
  const [photo, setPhoto] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void resolvePerson(vid, uid, cloud).then((r) => live && setResolved(r));
    void personPhoto(uid, cloud).then((p) => live && setPhoto(p));
    return () => {
      live = false;
    };
  }, [vid, uid, cloud]);
  if (!resolved) return null;
  if (!resolved.ok) return <span className="community-note">{resolved.reason || 'Cannot message this person.'}</span>;
  return (
    <span className="community-row">
      {photo && <img className="community-photo community-photo-24" src={photo} alt="" />}
      <span>{resolved.name}</span>
      <button
        type="button"
        className="btn-secondary"
        disabled={resolved.threadId === ''}
        onClick={() => go({segment: 'chats', page: 'thread', threadId: resolved.threadId})}
      >
        Message
      </button>
    </span>
  );
}
