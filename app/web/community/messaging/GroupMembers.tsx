// A group's members panel: the member vessels with their roles, the owner's moderator switches,
// removing (asked first), the invited with Withdraw, the friend vessels still to invite, and
// leaving the group (asked first). Every action says in one line what it did or why not.

import {useState} from 'react';

import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {groupInvite, groupLeave, groupModerator, groupRemove} from './messaging_api';
import {canRemove, canSetModerator, groupMembers, groupRole, type Thread} from './messaging_model';
import {useFriendBoats} from './use_new_conversation';

export function GroupMembers({thread, vessel, go}: {thread: Thread; vessel: CommunityVessel; go: GoSocial}) {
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
