// Starting a group from the vessel: its name and the friend vessels to invite; the new group opens
// once the cloud made it. Without a vessel of one's own it says why none can be started.

import {useState} from 'react';
import {LimitNote} from '../../ui/LimitNote';

import {ResultLine} from '../../ui/ResultLine';
import {DEMO_READ_ONLY} from '../../vessel/texts';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {createGroup} from './messaging_api';
import {useFriendBoats} from './use_new_conversation';

export function NewGroup({vessel, go}: {vessel: CommunityVessel; go: GoSocial}) {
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
      <LimitNote length={title.length} max={60} />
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
