// Starting a conversation from the vessel: each friend vessel but one's own, with "Message" once
// the messaging service can reach it (else why not), and who aboard takes direct messages.

import {useEffect, useState} from 'react';

import {DEMO_READ_ONLY} from '../../vessel/texts';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {type Resolved, resolveVessel} from './messaging_api';
import {useFriendBoats, usePeopleAboard} from './use_new_conversation';

export function MessageVessel({vessel, go}: {vessel: CommunityVessel; go: GoSocial}) {
  const cloud = useCommunityCloud();
  const boats = useFriendBoats(vessel.uid);
  const [resolved, setResolved] = useState<Record<string, Resolved>>({});
  const {aboard: people, ask} = usePeopleAboard(vessel.vid);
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
              <button type="button" className="btn-secondary" onClick={() => ask(boat.vid)}>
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
