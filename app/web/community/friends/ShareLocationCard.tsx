// "Share location": the vessel's shares in force, starting one with a friend for a chosen window,
// copying a public link and stopping a share. The boat's position goes outside the crew only by a
// member who may add friends; any other member sees the shares in force and why they are offered
// none of it.

import {useCallback, useEffect, useState} from 'react';
import {config} from '../../base/config';
import {ResultLine} from '../../ui/ResultLine';
import {roleCannot} from '../../vessel/role_limits';
import {can} from '../../vessel/roles';
import {useStanding} from '../../vessel/use_standing';
import {CopyButton} from '../frame/CopyButton';
import {useCommunityCloud} from '../frame/community_cloud';
import type {VesselFriend} from './friend_records';
import {
  DEFAULT_SHARE_WINDOW,
  isShareActive,
  type LocationShare,
  SHARE_WINDOWS,
  shareEnd,
  shareTimeLeft,
  statusPagePublishes,
} from './location_share';
import {listLocationShares, shareLocationWithFriend, stopShare} from './location_share_api';
import * as T from './texts';
import {useTicking} from './use_people';

export const publicLinkOf = (token: string, base = config.community.statusPageUrl) => `${base}/s/${token}`;

export function ShareLocationCard({vid, friends}: {vid: string; friends: VesselFriend[]}) {
  const [shares, setShares] = useState<LocationShare[]>([]);
  const [window, setWindow] = useState(DEFAULT_SHARE_WINDOW);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const now = useTicking(60_000);
  const cloud = useCommunityCloud();
  const standing = useStanding();
  const mayShare = can(standing, 'add_friend');

  const load = useCallback(async () => {
    try {
      setShares(await listLocationShares(vid, cloud));
    } catch {
      setError(T.COULD_NOT_LOAD_SHARES);
    }
  }, [vid, cloud]);
  useEffect(() => {
    void load();
  }, [load]);

  const run = async (work: () => Promise<void>, failure: string) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch {
      setError(failure);
    } finally {
      setBusy(false);
      await load();
    }
  };

  const active = shares.filter((s) => isShareActive(s, now));
  const sharedWith = new Set(active.filter((s) => s.kind === 'friend').map((s) => s.friendUid));
  const candidates = friends.filter((f) => !sharedWith.has(f.uid));
  const ms = SHARE_WINDOWS.find((w) => w.label === window)?.ms ?? null;

  return (
    <div className="glass-card">
      <h3>
        {T.SHARE_LOCATION} · {T.activeCount(active.length)}
      </h3>
      <p className="community-note">{T.SHARE_LOCATION_NOTE}</p>
      {mayShare && (
        <label>
          {T.FOR_WINDOW}
          <select className="form-input" value={window} onChange={(e) => setWindow(e.target.value)}>
            {SHARE_WINDOWS.map((w) => (
              <option key={w.label} value={w.label}>
                {w.label}
              </option>
            ))}
          </select>
        </label>
      )}
      {active.map((share) => (
        <div key={share.id} className="community-row">
          <span>{share.kind === 'public' ? T.PUBLIC_LINK : share.email || share.friendUid}</span>
          <span className="community-note">
            {share.expiresAt === null
              ? T.SHARES_UNTIL_OFF
              : T.shareEnds(shareTimeLeft(share.expiresAt, now), new Date(share.expiresAt).toLocaleString())}
          </span>
          {mayShare && share.kind === 'public' && share.token !== '' && (
            <CopyButton
              label={T.COPY_LINK}
              text={publicLinkOf(share.token)}
              onFailure={() => setError(T.COULD_NOT_COPY_LINK)}
            />
          )}
          {mayShare && (
            <button
              type="button"
              className="btn-secondary"
              disabled={busy}
              onClick={() =>
                run(() => stopShare(vid, share, shares, statusPagePublishes(vid), cloud), T.COULD_NOT_STOP_SHARING)
              }
            >
              {T.STOP}
            </button>
          )}
        </div>
      ))}
      {!mayShare && <p className="community-note">{roleCannot(standing, T.SHARE_POSITION)}</p>}
      {mayShare && <h4>{T.SHARE_WITH_FRIEND}</h4>}
      {mayShare && friends.length === 0 && <p className="community-note">{T.NO_FRIENDS_TO_SHARE}</p>}
      {mayShare &&
        candidates.map((friend) => (
          <div key={friend.uid} className="community-row">
            <span>{friend.email}</span>
            <button
              type="button"
              className="btn-primary"
              disabled={busy}
              onClick={() =>
                run(
                  () => shareLocationWithFriend(vid, friend.uid, friend.email || null, shareEnd(Date.now(), ms), cloud),
                  T.COULD_NOT_START_SHARING,
                )
              }
            >
              {T.SHARE}
            </button>
          </div>
        ))}
      {error && <ResultLine text={error} tone="error" />}
    </div>
  );
}
