// One friend's watch request to the user: the alerts it asks for, to tick, with Accept once,
// Always accept from this vessel, and Decline.

import {useState} from 'react';

import {useCommunityCloud} from '../frame/community_cloud';
import type {WatchAsk} from './friend_records';
import * as T from './texts';
import type {Act} from './use_people';
import {WATCH_CATEGORY_LABELS, type WatchCategory, watchTimeLeft} from './watch';
import {acceptFriendWatch, declineFriendWatch} from './watch_api';

export function WatchRequest({ask, now, busy, act}: {ask: WatchAsk; now: number; busy: boolean; act: Act}) {
  const cloud = useCommunityCloud();
  const [ticked, setTicked] = useState<WatchCategory[]>(ask.categories);
  const toggle = (c: WatchCategory) => setTicked((t) => (t.includes(c) ? t.filter((x) => x !== c) : [...t, c]));
  const none = ticked.length === 0;
  return (
    <div className="community-row">
      <span>{T.asksYouToWatch(ask.vehicleName, watchTimeLeft(ask.expiresAt, now))}</span>
      {ask.categories.map((c) => (
        <label key={c}>
          <input type="checkbox" checked={ticked.includes(c)} onChange={() => toggle(c)} />
          {WATCH_CATEGORY_LABELS[c]}
        </label>
      ))}
      <button
        type="button"
        className="btn-primary"
        disabled={busy || none}
        onClick={() => act(() => acceptFriendWatch(ask, ticked, cloud), T.WATCHING_UNTIL_CLOSE)}
      >
        {T.ACCEPT_ONCE}
      </button>
      <button
        type="button"
        className="btn-secondary"
        disabled={busy || none}
        onClick={() => act(() => acceptFriendWatch(ask, ticked, {...cloud, always: true}), T.ACCEPTED_ALWAYS)}
      >
        {T.ALWAYS_ACCEPT}
      </button>
      <button
        type="button"
        className="btn-secondary"
        disabled={busy}
        onClick={() => act(() => declineFriendWatch(ask.id, cloud), T.DECLINED)}
      >
        {T.DECLINE}
      </button>
    </div>
  );
}
