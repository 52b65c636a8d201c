// Asking friends to watch the vessel's alerts: the friends to ask, the alerts, the window, checked
// before sending and asked of each friend in turn; and the asks still waiting.

import {useState} from 'react';

import {useCommunityCloud} from '../frame/community_cloud';
import {FriendRefused, type WatchAsk} from './friend_records';
import * as T from './texts';
import type {Act} from './use_people';
import {
  DEFAULT_WATCH_WINDOW,
  WATCH_CATEGORIES,
  WATCH_CATEGORY_LABELS,
  WATCH_WINDOWS,
  type WatchCategory,
  watchAskProblem,
  watchTimeLeft,
  watchWindow,
} from './watch';
import {askFriendWatch} from './watch_api';

interface FriendWatchFormProps {
  vid: string;
  vesselName: string;
  friends: {uid: string; email: string}[];
  asks: WatchAsk[];
  now: number;
  busy: boolean;
  act: Act;
}

export function FriendWatchForm({vid, vesselName, friends, asks, now, busy, act}: FriendWatchFormProps) {
  const cloud = useCommunityCloud();
  const [chosen, setChosen] = useState<string[]>([]);
  const [categories, setCategories] = useState<WatchCategory[]>([]);
  const [window, setWindow] = useState(DEFAULT_WATCH_WINDOW);
  const flip = <V,>(list: V[], value: V) => (list.includes(value) ? list.filter((x) => x !== value) : [...list, value]);

  const ask = () =>
    act(async () => {
      const problem = watchAskProblem(chosen, categories);
      if (problem) throw new FriendRefused(problem);
      const picked = friends.filter((f) => chosen.includes(f.uid));
      // One ask per friend, one after another.
      for (const friend of picked) {
        await askFriendWatch(vid, vesselName, friend, categories, watchWindow(window).ms, cloud);
      }
      setChosen([]);
      setCategories([]);
      setWindow(DEFAULT_WATCH_WINDOW);
    }, T.WATCH_REQUESTED);

  const waiting = asks.filter((a) => a.status === 'pending' && a.expiresAt > now);
  return (
    <div className="glass-card">
      <h3>{T.FRIEND_WATCH}</h3>
      <p className="community-note">{T.FRIEND_WATCH_NOTE}</p>
      {friends.length === 0 ? (
        <p>{T.ADD_FRIEND_FIRST}</p>
      ) : (
        <>
          <fieldset>
            <legend>{T.ASK}</legend>
            {friends.map((f) => (
              <label key={f.uid}>
                <input
                  type="checkbox"
                  checked={chosen.includes(f.uid)}
                  onChange={() => setChosen((c) => flip(c, f.uid))}
                />
                {f.email}
              </label>
            ))}
          </fieldset>
          <fieldset>
            <legend>{T.ALERTS_TO_WATCH}</legend>
            {WATCH_CATEGORIES.map((c) => (
              <label key={c}>
                <input
                  type="checkbox"
                  checked={categories.includes(c)}
                  onChange={() => setCategories((l) => flip(l, c))}
                />
                {WATCH_CATEGORY_LABELS[c]}
              </label>
            ))}
          </fieldset>
          <label>
            {T.FOR}
            <select className="form-input" value={window} onChange={(e) => setWindow(e.target.value)}>
              {WATCH_WINDOWS.map((w) => (
                <option key={w.label} value={w.label}>
                  {w.label}
                </option>
              ))}
            </select>
          </label>
          <p className="community-note">{T.STARTS_NOW}</p>
          <button type="button" className="btn-primary" disabled={busy} onClick={ask}>
            {T.ASK_FOR_WATCH}
          </button>
        </>
      )}
      {waiting.map((a) => (
        <p key={a.id} className="community-note">
          {T.askedWaiting(a.friendEmail, watchTimeLeft(a.expiresAt, now))}
        </p>
      ))}
    </div>
  );
}
