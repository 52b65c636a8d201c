// The People segment: friend and watch requests to the user, the vessel's friends and invitations,
// finding a boat to befriend, asking friends for a watch, and what is shared with the user and by
// the vessel. Each action reports in the one status line and reads the lists again.

import {type ReactNode, useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {emitWindowEvent} from '../../base/events';
import {ResultLine} from '../../ui/ResultLine';
import {readVesselLocation} from '../../vessel/location';
import {DEMO_READ_ONLY} from '../../vessel/texts';
import {useCommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {type FoundVessel, milesAway, searchVessels} from './boat_search_api';
import {FriendRefused, isWatching, type WatchAsk} from './friend_records';
import {acceptFriendInvite, declineFriendInvite, inviteBySearch, removeFriend} from './friends_api';
import {SharedWithYou} from './SharedWithYou';
import {ShareLocationCard} from './ShareLocationCard';
import * as T from './texts';
import {usePeople, useTicking} from './use_people';
import {
  categoryList,
  DEFAULT_WATCH_WINDOW,
  UNTIL_OFF_END,
  WATCH_CATEGORIES,
  WATCH_CATEGORY_LABELS,
  WATCH_WINDOWS,
  type WatchCategory,
  watchAskProblem,
  watchTimeLeft,
  watchWindow,
} from './watch';
import {acceptFriendWatch, askFriendWatch, declineFriendWatch, setAutoAccept} from './watch_api';

export interface PeopleSegmentProps {
  vessel: CommunityVessel;
  /** The pairing-code controls ("Have a pairing code?", "Scan a code"). */
  pairing?: ReactNode;
  /** The float plans shared with the user. */
  sharedPlans?: ReactNode;
  /** The line that resolves a friend for messaging, under each friend. */
  friendLine?: (uid: string) => ReactNode;
}

export function PeopleSegment({vessel, pairing, sharedPlans, friendLine}: PeopleSegmentProps) {
  const {vid, uid, isDemo} = vessel;
  const cloud = useCommunityCloud();
  const {data, reload} = usePeople(vid, uid, cloud);
  const now = useTicking(60_000);
  const [status, setStatus] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const act = async (work: () => Promise<unknown>, done: string) => {
    setBusy(true);
    try {
      await work();
      setStatus(done);
      await reload();
    } catch (reason) {
      setStatus(messageOf(reason, T.SOMETHING_WRONG) || T.SOMETHING_WRONG);
    } finally {
      setBusy(false);
    }
  };

  const canAdd = vessel.can('add_friend') && !isDemo;

  return (
    <div className="community-people">
      {uid && (
        <section aria-label={T.FRIENDS}>
          <h2>{T.FRIENDS}</h2>
          {data.invitesToMe.length > 0 && (
            <div className="glass-card">
              <h3>{T.FRIEND_REQUESTS}</h3>
              {data.invitesToMe.map((invite) => (
                <div key={invite.id} className="community-row">
                  <span>{T.wantsToBeFriends(invite.vehicleName)}</span>
                  <button
                    type="button"
                    className="btn-primary"
                    disabled={busy}
                    onClick={() =>
                      act(() => acceptFriendInvite(invite, {...cloud, uid, vid: vid || null}), T.FRIENDS_NOW)
                    }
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
          {data.asksToMe.length > 0 && (
            <div className="glass-card">
              <h3>{T.WATCH_REQUESTS}</h3>
              {data.asksToMe.map((ask) => (
                <WatchRequest key={ask.id} ask={ask} now={now} busy={busy} act={act} />
              ))}
              <p className="community-note">{T.ALWAYS_NOTE}</p>
            </div>
          )}
          {data.autoBoats.length > 0 && (
            <div className="glass-card">
              <h3>{T.AUTO_ACCEPTING}</h3>
              {data.autoBoats.map((boat) => (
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
          {vid === '' ? (
            <div className="glass-card">
              <h3>{T.BOATS_YOU_BEFRIEND}</h3>
              {!data.loaded ? (
                <p>Loading…</p>
              ) : data.friendBoats.length === 0 ? (
                <p>{T.NO_BOATS_YET}</p>
              ) : (
                data.friendBoats.map((boat) => (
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
          ) : (
            <div className="glass-card">
              <h3>{T.vesselFriends(vessel.name)}</h3>
              {data.friends.length === 0 && <p>{T.NO_FRIENDS}</p>}
              {data.friends.map((friend) => (
                <div key={friend.uid} className="community-row">
                  <span>{friend.email}</span>
                  {friendLine?.(friend.uid)}
                  <span className="community-note">
                    {isWatching(friend, now)
                      ? T.watchingLine(
                          categoryList(friend.categories),
                          watchTimeLeft(friend.categoriesExpireAt || UNTIL_OFF_END, now),
                        )
                      : T.NOT_WATCHING}
                  </span>
                  {canAdd && (
                    <button
                      type="button"
                      className="btn-secondary"
                      disabled={busy}
                      onClick={() => act(() => removeFriend(vid, friend.uid, cloud), T.FRIEND_REMOVED)}
                    >
                      {T.REMOVE}
                    </button>
                  )}
                </div>
              ))}
              {data.myInvites
                .filter((invite) => invite.status === 'pending')
                .map((invite) => (
                  <div key={invite.id} className="community-row">
                    <span>{T.invitedWaiting(invite.friendEmail)}</span>
                    {!isDemo && (
                      <button
                        type="button"
                        className="btn-secondary"
                        disabled={busy}
                        onClick={() => act(() => declineFriendInvite(invite.id, cloud), T.INVITATION_CANCELLED)}
                      >
                        {T.CANCEL}
                      </button>
                    )}
                  </div>
                ))}
            </div>
          )}
          {isDemo && <p className="community-note">{DEMO_READ_ONLY}</p>}
          {canAdd && <AddFriend vid={vid} busy={busy} act={act} />}
          {canAdd && pairing}
          {vid !== '' && !isDemo && (
            <FriendWatchForm
              vid={vid}
              vesselName={vessel.name}
              friends={data.friends}
              asks={data.myAsks}
              now={now}
              busy={busy}
              act={act}
            />
          )}
          {status !== null && <ResultLine text={status} />}
        </section>
      )}
      <section aria-label={T.SHARED_WITH_ME}>
        <SharedWithYou boats={data.friendBoats} />
        {vid !== '' && !isDemo && <ShareLocationCard vid={vid} friends={data.friends} />}
        {sharedPlans}
      </section>
    </div>
  );
}

type Act = (work: () => Promise<unknown>, done: string) => Promise<void>;

function WatchRequest({ask, now, busy, act}: {ask: WatchAsk; now: number; busy: boolean; act: Act}) {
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

function AddFriend({vid, busy, act}: {vid: string; busy: boolean; act: Act}) {
  const cloud = useCommunityCloud();
  const [text, setText] = useState('');
  const [found, setFound] = useState<FoundVessel[] | null>(null);
  const [searching, setSearching] = useState(false);
  const query = text.trim();

  useEffect(() => {
    setFound(null);
    if (query.length < 3) return;
    let live = true;
    const timer = setTimeout(async () => {
      setSearching(true);
      const location = readVesselLocation();
      const answer = await searchVessels(query, location ? {lat: location.lat, lon: location.lon} : null, cloud);
      if (!live) return;
      setSearching(false);
      setFound(answer);
    }, 300);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query, cloud]);

  const invite = (vessel: FoundVessel) =>
    act(async () => {
      try {
        await inviteBySearch(vid, vessel.token, cloud);
      } catch (reason) {
        throw new Error(messageOf(reason, T.INVITE_FAILED) || T.INVITE_FAILED);
      }
    }, T.invitationSent(vessel.name));

  return (
    <div className="glass-card">
      <h3>{T.ADD_A_FRIEND}</h3>
      <p className="community-note">{T.ADD_A_FRIEND_NOTE}</p>
      <input
        className="form-input"
        aria-label={T.SEARCH_LABEL}
        placeholder={T.SEARCH_PLACEHOLDER}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      {query.length > 0 && query.length < 3 && <p className="community-note">{T.KEEP_TYPING}</p>}
      {searching && <p className="community-note">{T.SEARCHING}</p>}
      {found !== null && found.length === 0 && <p className="community-note">{T.NO_VESSELS_FOUND}</p>}
      {found?.map((vessel) => (
        <div key={vessel.id} className="community-row">
          <span>{vessel.name}</span>
          {vessel.distanceMeters !== null && <span className="community-note">{milesAway(vessel.distanceMeters)}</span>}
          <button type="button" className="btn-primary" disabled={busy} onClick={() => invite(vessel)}>
            {T.ADD}
          </button>
        </div>
      ))}
    </div>
  );
}

interface FriendWatchFormProps {
  vid: string;
  vesselName: string;
  friends: {uid: string; email: string}[];
  asks: WatchAsk[];
  now: number;
  busy: boolean;
  act: Act;
}

function FriendWatchForm({vid, vesselName, friends, asks, now, busy, act}: FriendWatchFormProps) {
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
