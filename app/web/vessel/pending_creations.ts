// Creating in the cloud the vessels made on this device: on a 15 s tick and whenever the list,
// the start or the feed moves; one at a time per vessel; a refusal tried again after 15 s, then
// twice as long each time up to 10 minutes; the owner recorded before the owner's calls go.

import {messageOf} from '../base/errors';
import {emitWindowEvent} from '../base/events';
import type {JsonRecord} from '../base/json';
import {type CloudCallOptions, CloudWriteError} from '../cloud/cloud_write';
import type {TimerClock} from '../cloud/feed/backoff';
import {VEHICLE_DEFAULT_CONFIG} from './config_keys';
import {createVehicleConfig} from './config_transaction';
import {ensureOwner} from './crew';
import {getLocalVehicleConfig, isLocalVehicleConfigDefault, type PartialConfig} from './local_config';
import {syncSucceeded} from './sync_notice';
import {cloudSyncFailed} from './texts';
import {
  configWithDefaults,
  confirmVesselInCloud,
  getPendingCreateIds,
  markOwnerPending,
  pendingCreateRetry,
  setPendingCreateRetry,
  unmarkPendingCreate,
} from './vehicle_manager';
import {isDemoVessel, isTombstoned, readActiveVehicleId, readVehiclesMap, writeBase} from './vessel_keys';

export const CREATES_TICK_MS = 15000;
export const CREATE_RETRY_FIRST_MS = 15000;
export const CREATE_RETRY_MAX_MS = 600000;

/** What the sync knows of the cloud's list when the creations run. */
export interface ListedVessels {
  /** The whole list arrived, not a part of it. */
  complete: boolean;
  vessels: ReadonlyMap<string, JsonRecord>;
}

export interface PendingCreationsOptions {
  uid: string;
  cloud: CloudCallOptions;
  clock: TimerClock;
  /** Keeps the work under way, so that the sync can tell when it has settled. */
  track: <T>(work: Promise<T>) => Promise<T>;
}

export class PendingCreations {
  private readonly creating = new Set<string>();
  private timer: ReturnType<typeof setTimeout> | undefined;
  private stopped = false;

  constructor(
    private readonly options: PendingCreationsOptions,
    private readonly listed: () => ListedVessels,
  ) {}

  /** Starts the tick; `ready` says whether the start is resolved, until which nothing is made. */
  start(ready: () => boolean): void {
    this.timer = this.options.clock.setTimeout(() => {
      if (this.stopped) return;
      if (ready()) this.run();
      this.start(ready);
    }, CREATES_TICK_MS);
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== undefined) this.options.clock.clearTimeout(this.timer);
  }

  /** Each vessel still to be made goes, unless it is under way, waiting out a refusal, or empty. */
  run(): void {
    if (this.stopped) return;
    const map = readVehiclesMap();
    const active = readActiveVehicleId();
    const {complete, vessels} = this.listed();
    for (const vid of getPendingCreateIds()) {
      if (isDemoVessel(vid) || isTombstoned(vid) || !(vid in map)) {
        unmarkPendingCreate(vid);
        confirmVesselInCloud(vid);
        continue;
      }
      // One being made here is confirmed by its own creation, once its owner is recorded too.
      if (this.creating.has(vid)) continue;
      if (complete && vessels.has(vid)) {
        unmarkPendingCreate(vid);
        confirmVesselInCloud(vid);
        continue;
      }
      const retry = pendingCreateRetry(vid);
      if (retry && retry.notBefore > this.options.clock.now()) continue;
      let values: PartialConfig;
      if (vid === active) {
        // Nothing typed in yet: nothing to keep in the cloud.
        if (isLocalVehicleConfigDefault()) continue;
        // Whoever creates the vessel owns it.
        values = getLocalVehicleConfig(this.options.uid, null, {role: 'coowner', isOwner: true});
      } else {
        values = configWithDefaults(map[vid]?.config ?? {});
      }
      this.creating.add(vid);
      void this.options.track(this.create(vid, values).finally(() => this.creating.delete(vid)));
    }
  }

  private async create(vid: string, values: PartialConfig): Promise<void> {
    const {cloud, clock} = this.options;
    try {
      await createVehicleConfig(vid, values, cloud);
      writeBase(vid, {rev: 0, values: {...VEHICLE_DEFAULT_CONFIG, ...values}});
      syncSucceeded();
    } catch (reason) {
      const exists =
        reason instanceof CloudWriteError && reason.code === 'conflict' && reason.details.fresh === undefined;
      if (!exists) {
        const previous = pendingCreateRetry(vid)?.delayMs;
        const delayMs = previous === undefined ? CREATE_RETRY_FIRST_MS : Math.min(CREATE_RETRY_MAX_MS, previous * 2);
        setPendingCreateRetry(vid, {delayMs, notBefore: clock.now() + delayMs});
        emitWindowEvent('cloud_sync_error', cloudSyncFailed(messageOf(reason, 'unknown error')));
        return;
      }
    }
    // Made; its owner is recorded next, and only then may the owner's calls for it go.
    markOwnerPending(vid);
    unmarkPendingCreate(vid);
    try {
      await ensureOwner(vid, cloud);
    } catch (reason) {
      console.warn('recording the vessel owner failed:', reason);
    } finally {
      confirmVesselInCloud(vid);
    }
  }
}
