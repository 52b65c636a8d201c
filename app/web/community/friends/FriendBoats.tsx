// The boats a person without a vessel is a friend of, each with "Message", or how to be added.

import {emitWindowEvent} from '../../base/events';
import type {FriendBoat} from './friend_records';
import * as T from './texts';

export function FriendBoats({loaded, boats}: {loaded: boolean; boats: FriendBoat[]}) {
  return (
    <div className="glass-card">
      <h3>{T.BOATS_YOU_BEFRIEND}</h3>
      {!loaded ? (
        <p>Loading…</p>
      ) : boats.length === 0 ? (
        <p>{T.NO_BOATS_YET}</p>
      ) : (
        boats.map((boat) => (
          <div key={boat.vid} className="community-row">
            <span>🛥 {boat.name}</span>
            <button
              type="button"
              className="btn-secondary"
              onClick={() => emitWindowEvent('navigate_social', 'chats/new-dm')}
            >
              {T.MESSAGE}
            </button>
          </div>
        ))
      )}
    </div>
  );
}
