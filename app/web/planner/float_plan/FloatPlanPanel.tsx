// The route editor's float plan panel: publish the route as it is now, withdraw it, and share it
// with the vessel's friends for a chosen time. One action at a time; each reports its own result.
// A member whose role may not change the vessel's settings sees what is published and shared, and
// why they are offered none of it.

import {useEffect, useState} from 'react';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {isDemoVessel} from '../../vessel/demo';
import {DEMO_READ_ONLY} from '../../vessel/texts';
import {formatDateTime} from '../../vessel/time';
import {useSettingsRights} from '../../vessel/use_settings_rights';
import type {Route} from '../route/route_model';
import {
  DEFAULT_SHARE_MS,
  FloatPlanRefused,
  type FloatPlanShare,
  isShareActive,
  listFloatPlanShares,
  listVesselFriends,
  pruneFloatPlanShares,
  publishFloatPlan,
  readFloatPlan,
  refusedForRole,
  SHARE_DURATIONS,
  shareEnd,
  shareFloatPlan,
  unshareFloatPlan,
  type VesselFriend,
  withdrawFloatPlan,
} from './api';
import * as T from './texts';

export interface FloatPlanPanelProps {
  vid: string;
  route: Route;
  now?: () => number;
  cloud?: CloudCallOptions;
}

export function FloatPlanPanel({vid, route, now = Date.now, cloud = {}}: FloatPlanPanelProps) {
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [pruneNote, setPruneNote] = useState<string | null>(null);
  const [publishedAt, setPublishedAt] = useState<number | null>(null);
  const [shares, setShares] = useState<FloatPlanShare[] | null>(null);
  const [friends, setFriends] = useState<VesselFriend[]>([]);
  const [durationMs, setDurationMs] = useState(DEFAULT_SHARE_MS);
  const demo = isDemoVessel(vid);
  const enough = route.waypoints.length >= 2;
  const rights = useSettingsRights(T.PLAN_ACTIONS);

  const load = async () => {
    const [loadedShares, loadedFriends] = await Promise.all([
      listFloatPlanShares(vid, cloud).catch(() => []),
      listVesselFriends(vid, cloud).catch(() => []),
    ]);
    setShares(loadedShares);
    setFriends(loadedFriends);
  };

  // biome-ignore lint/correctness/useExhaustiveDependencies: opening the panel for a vessel prunes and loads
  useEffect(() => {
    if (demo) return;
    let gone = false;
    void (async () => {
      // Pruning writes: only a member who may change the plan clears out what has ended.
      if (rights.mayChange) {
        try {
          await pruneFloatPlanShares(vid, cloud);
        } catch (error) {
          console.error(T.PRUNE_FAILED_LOG, error);
          if (!gone) setPruneNote(T.PRUNE_FAILED);
        }
      }
      if (!gone) await load();
    })();
    // A plan of this route already live is remembered as published, whenever it was.
    void readFloatPlan(vid, cloud)
      .then((plan) => {
        if (!gone && plan !== null && plan.id === route.id) setPublishedAt(plan.updatedAt > 0 ? plan.updatedAt : null);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
    };
  }, [vid, demo]);

  const run = async (action: () => Promise<string>, failure: string) => {
    setBusy(true);
    try {
      setMessage(await action());
    } catch (error) {
      // The cloud's own words for what the role it knows may not do; what was refused here, said.
      setMessage(
        refusedForRole(error)
          ? `${failure} ${(error as Error).message}`
          : error instanceof FloatPlanRefused
            ? error.message
            : failure,
      );
    } finally {
      setBusy(false);
    }
  };

  const shareOf = (uid: string) => shares?.find((share) => share.friendUid === uid && isShareActive(share, now()));
  const nobodyHasIt = shares !== null && !shares.some((share) => isShareActive(share, now()));

  return (
    <section className="glass-card float-plan" aria-label={T.FLOAT_PLAN_TITLE}>
      <h3>{T.FLOAT_PLAN_TITLE}</h3>
      {rights.mayChange && <p>{T.SNAPSHOT_NOTE}</p>}
      {demo ? (
        <p>{DEMO_READ_ONLY}</p>
      ) : !rights.mayChange ? (
        <>
          <p>{publishedAt === null ? T.NOT_PUBLISHED : T.lastPublished(formatDateTime(publishedAt))}</p>
          {friends.some((friend) => shareOf(friend.uid)) && (
            <ul className="float-plan-friends">
              {friends.map((friend) => {
                const share = shareOf(friend.uid);
                return share ? (
                  <li key={friend.uid}>
                    <span>{friend.email}</span>
                    <span> {T.until(formatDateTime(share.expiresAt))}</span>
                  </li>
                ) : null;
              })}
            </ul>
          )}
          <p className="planner-muted">{rights.refusal}</p>
        </>
      ) : (
        <>
          {!enough && <p>{T.NO_ROUTE_TO_SEND}</p>}
          {enough && publishedAt === null && T.noArrival(route) && (
            <p className="float-plan-note">{T.noArrival(route)}</p>
          )}
          <div className="float-plan-actions">
            <button
              type="button"
              disabled={busy || !enough}
              onClick={() =>
                run(async () => {
                  await publishFloatPlan(vid, route, cloud);
                  setPublishedAt(now());
                  const missing = T.noArrival(route);
                  return missing ? `${T.PUBLISHED} ${missing}` : T.PUBLISHED;
                }, T.PUBLISH_FAILED)
              }
            >
              {publishedAt === null ? T.PUBLISH : T.PUBLISH_AGAIN}
            </button>
            {publishedAt !== null && (
              <button
                type="button"
                disabled={busy}
                onClick={() =>
                  run(async () => {
                    await withdrawFloatPlan(vid, cloud);
                    setPublishedAt(null);
                    return T.WITHDRAWN;
                  }, T.WITHDRAW_FAILED)
                }
              >
                {T.WITHDRAW}
              </button>
            )}
          </div>
          {publishedAt !== null && <p>{T.lastPublished(formatDateTime(publishedAt))}</p>}
          <label>
            {T.SHARE_FOR}{' '}
            <select value={durationMs} disabled={busy} onChange={(event) => setDurationMs(Number(event.target.value))}>
              {SHARE_DURATIONS.map((duration) => (
                <option key={duration.ms} value={duration.ms}>
                  {duration.label}
                </option>
              ))}
            </select>
          </label>
          {friends.length === 0 && shares !== null && <p>{T.NO_FRIENDS}</p>}
          <ul className="float-plan-friends">
            {friends.map((friend) => {
              const share = shareOf(friend.uid);
              return (
                <li key={friend.uid}>
                  <span>{friend.email}</span>
                  {share ? (
                    <>
                      <span> {T.until(formatDateTime(share.expiresAt))}</span>
                      <button
                        type="button"
                        disabled={busy}
                        onClick={() =>
                          run(async () => {
                            await unshareFloatPlan(vid, friend.uid, cloud);
                            await load();
                            return '';
                          }, T.SHARE_FAILED)
                        }
                      >
                        {T.STOP_SHARING}
                      </button>
                    </>
                  ) : (
                    <button
                      type="button"
                      disabled={busy || !enough}
                      onClick={() =>
                        run(async () => {
                          const at = now();
                          await shareFloatPlan(vid, friend.uid, friend.email, shareEnd(at, durationMs), {
                            ...cloud,
                            now: at,
                          });
                          await load();
                          return T.sharedWith(friend.email);
                        }, T.SHARE_FAILED)
                      }
                    >
                      {T.SHARE}
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
          {message && <p role="status">{message}</p>}
          {pruneNote && <p>{pruneNote}</p>}
        </>
      )}
      {rights.mayChange ? (
        <p className="float-plan-footnote">
          {T.FOOTNOTE}
          {nobodyHasIt ? T.NOBODY_HAS_IT : ''}
        </p>
      ) : (
        nobodyHasIt && <p className="float-plan-footnote">{T.NOBODY_HAS_IT}</p>
      )}
    </section>
  );
}
