// Messaging someone without a vessel of one's own: the boats the user is a friend of, the people
// aboard each who opened direct messages, and a direct message to one of them, sent as a person.

import {useState} from 'react';
import {useCommunityCloud} from '../frame/community_cloud';
import type {FriendBoat} from '../friends/friend_records';
import {Composer} from './Composer';
import {type DmTarget, sendMessage} from './messaging_api';
import {useFriendBoats, usePeopleAboard} from './use_new_conversation';

export function MessageSomeone({uid}: {uid: string | null}) {
  const cloud = useCommunityCloud();
  const boats = useFriendBoats(uid);
  const {aboard: people, ask} = usePeopleAboard(null);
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
            <button type="button" className="btn-secondary" onClick={() => ask(boat.vid)}>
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
