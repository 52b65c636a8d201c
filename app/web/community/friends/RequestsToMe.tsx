// What friends ask of the user: friend requests to accept or decline, watch requests, and the boats
// whose watches are accepted without asking, each with "Ask me each time".

import {useCommunityCloud} from '../frame/community_cloud';
import type {FriendBoat, FriendInvite, WatchAsk} from './friend_records';
import {acceptFriendInvite, declineFriendInvite} from './friends_api';
import * as T from './texts';
import type {Act} from './use_people';
import {WatchRequest} from './WatchRequest';
import {setAutoAccept} from './watch_api';

export interface RequestsToMeProps {
  uid: string;
  /** The vessel the user answers from; "" for none. */
  vid: string;
  invitesToMe: FriendInvite[];
  asksToMe: WatchAsk[];
  autoBoats: FriendBoat[];
  now: number;
  busy: boolean;
  act: Act;
}

export function RequestsToMe({uid, vid, invitesToMe, asksToMe, autoBoats, now, busy, act}: RequestsToMeProps) {
  const cloud = useCommunityCloud();
  return (
    <>
      {invitesToMe.length > 0 && (
        <div className="glass-card">
          <h3>{T.FRIEND_REQUESTS}</h3>
          {invitesToMe.map((invite) => (
            <div key={invite.id} className="community-row">
              <span>{T.wantsToBeFriends(invite.vehicleName)}</span>
              <button
                type="button"
                className="btn-primary"
                disabled={busy}
                onClick={() => act(() => acceptFriendInvite(invite, {...cloud, uid, vid: vid || null}), T.FRIENDS_NOW)}
              >
                {T.ACCEPT}
              </button>
              <button
                type="button"
                className="btn-secondary"
                disabled={busy}
                onClick={() => act(() => declineFriendInvite(invite.id, cloud), T.DECLINED)}
              >
                {T.DECLINE}
              </button>
            </div>
          ))}
        </div>
      )}
      {asksToMe.length > 0 && (
        <div className="glass-card">
          <h3>{T.WATCH_REQUESTS}</h3>
          {asksToMe.map((ask) => (
            <WatchRequest key={ask.id} ask={ask} now={now} busy={busy} act={act} />
          ))}
          <p className="community-note">{T.ALWAYS_NOTE}</p>
        </div>
      )}
      {autoBoats.length > 0 && (
        <div className="glass-card">
          <h3>{T.AUTO_ACCEPTING}</h3>
          {autoBoats.map((boat) => (
            <div key={boat.vid} className="community-row">
              <span>{boat.name || 'A vessel'}</span>
              <button
                type="button"
                className="btn-secondary"
                disabled={busy}
                onClick={() => act(() => setAutoAccept(boat.vid, false, cloud), T.ASKED_AGAIN)}
              >
                {T.ASK_EACH_TIME}
              </button>
            </div>
          ))}
        </div>
      )}
    </>
  );
}
