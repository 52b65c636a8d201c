// The vessel sync of the signed-in user: it watches the account document, the user's vessels and
// the active vessel's document; keeps `lt_vehicles` in step with the cloud's list and chooses the
// vessel to start on (list_rules.ts); has the vessels made here created (pending_creations.ts);
// applies the cloud's changes of the active vessel and pushes this device's, one push at a time,
// about 2 s after a change and on a 12 s tick; and reads the user's role on the active vessel.

import {messageOf} from '../base/errors';
import {emitSettingsUpdatedFromCloud, emitWindowEvent, isSyncingCloud, onWindowEvent} from '../base/events';
import type {JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import {readAccountDocument} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {PAGE_CLOCK, type TimerClock} from '../cloud/feed/backoff';
import {onFeedQuerySnapshot, onFeedSnapshot} from '../cloud/listeners';
import type {QuerySnapshot} from '../cloud/snapshots';
import {applyCloudVehicleConfig} from './apply';
import {HUB_WATCH_KEYS} from './config_keys';
import {isDemoEmail, restoreDemoVehicle} from './demo';
import {noteKeyWriters} from './key_writers';
import {mergedWithCloud, startChoice, vesselsGone} from './list_rules';
import {cloudConfigDiffers, cloudDiffersFromBase, getLocalVehicleConfig, isLocalProfileFresh} from './local_config';
import {clearPendingPersonalPush, hasPendingPersonalPush} from './notif_sync';
import {PendingCreations} from './pending_creations';
import {localChanges, pushVehicleConfig} from './push';
import {can, IS_OWNER_KEY, MY_ROLE_KEY, standingOn} from './roles';
import {showSyncNotice, syncSucceeded} from './sync_notice';
import {
  ACTIVE_VESSEL_CHANGED,
  accessEnded,
  cloudSyncFailed,
  conflictMessage,
  KEPT_CHANGING_ON_ANOTHER_DEVICE,
} from './texts';
import {forgetVehicles, getPendingCreateIds, switchVehicle} from './vehicle_manager';
import {
  isDemoVessel,
  readActiveVehicleId,
  readBase,
  readTombstones,
  readVehiclesMap,
  storedVesselName,
  writeVehiclesMap,
} from './vessel_keys';
import {vesselServices} from './vessel_services';

export const PUSH_DELAY_MS = 2000;
export const TICK_MS = 12000;

export interface VesselSyncOptions {
  uid: string;
  /** The user's sign-in address (the demo account never fetches secrets). */
  email?: string | null;
  /** How the cloud is called. */
  cloud?: CloudCallOptions;
  clock?: TimerClock;
}

type Timer = ReturnType<typeof setTimeout>;

interface ListState {
  loaded: boolean;
  partial: boolean;
  vessels: Map<string, JsonRecord>;
}

interface ActiveWatch {
  vid: string;
  stop: () => void;
  arrived: boolean;
  /** The last document that arrived; undefined when the cloud has none. */
  doc: JsonRecord | undefined;
}

const isFacility = (data: JsonRecord) => data.kind === 'facility';

export class VesselSync {
  private readonly uid: string;
  private readonly email: string | null;
  private readonly cloud: CloudCallOptions;
  private readonly clock: TimerClock;
  private readonly stops: (() => void)[] = [];
  private list: ListState = {loaded: false, partial: false, vessels: new Map()};
  private account: ReturnType<typeof readAccountDocument> | null = null;
  private startChosen = false;
  private startResolved = false;
  private active: ActiveWatch | null = null;
  private pushTimer: Timer | undefined;
  private tickTimer: Timer | undefined;
  private readonly creations: PendingCreations;
  private pushing = false;
  private pushAgain = false;
  private readonly secretsFetched = new Set<string>();
  private stopped = false;
  /** Settles when the push and the creations under way are done (tests, sign-out). */
  private readonly running = new Set<Promise<unknown>>();

  constructor(options: VesselSyncOptions) {
    this.uid = options.uid;
    this.email = options.email ?? null;
    this.cloud = options.cloud ?? {};
    this.clock = options.clock ?? PAGE_CLOCK;
    this.creations = new PendingCreations(
      {uid: this.uid, cloud: this.cloud, clock: this.clock, track: (work) => this.track(work)},
      () => ({complete: this.list.loaded && !this.list.partial, vessels: this.list.vessels}),
    );
  }

  start(): this {
    this.stops.push(
      onFeedSnapshot(`users/${this.uid}`, (snapshot) => this.accountArrived(snapshot.data())),
      onFeedQuerySnapshot(
        {collection: 'vehicles', where: [{field: 'allowedUsers', op: 'array-contains', value: this.uid}]},
        (snapshot) => this.listArrived(snapshot),
      ),
      onWindowEvent('settings_updated', () => this.settingsUpdated()),
      onWindowEvent('pending_creates_changed', () => this.runPendingCreates()),
    );
    this.watchActive();
    this.creations.start(() => this.startResolved);
    return this;
  }

  stop(): void {
    this.stopped = true;
    for (const stop of this.stops.splice(0)) stop();
    this.active?.stop();
    this.active = null;
    this.creations.stop();
    for (const timer of [this.pushTimer, this.tickTimer]) {
      if (timer !== undefined) this.clock.clearTimeout(timer);
    }
  }

  /** The feed became ready: creations that waited for it go now. */
  feedReady(): void {
    this.runPendingCreates();
  }

  /** Resolves once nothing the sync started is under way. */
  async settled(): Promise<void> {
    while (this.running.size > 0) await Promise.allSettled([...this.running]);
  }

  private track<T>(work: Promise<T>): Promise<T> {
    this.running.add(work);
    void work.finally(() => this.running.delete(work)).catch(() => {});
    return work;
  }

  // ---- the account and the list ----

  private accountArrived(data: JsonRecord | undefined): void {
    this.account = readAccountDocument(data);
    if (this.account.showDemoVessel) restoreDemoVehicle();
    this.chooseStart();
    this.resolveStart();
  }

  private listArrived(snapshot: QuerySnapshot): void {
    const vessels = new Map<string, JsonRecord>();
    for (const doc of snapshot.docs) {
      const data = doc.data();
      if (data && !isFacility(data)) vessels.set(doc.id, data);
    }
    this.list = {loaded: true, partial: snapshot.partial, vessels};
    const joined = this.mergeList();
    // Started already with none active (every vessel left, or was taken away): one the cloud now
    // lists again, an invitation accepted, is the one to be on.
    if (this.startChosen && joined !== undefined && readActiveVehicleId() === '') switchVehicle(joined);
    this.chooseStart();
    this.resolveStart();
    this.pruneMap();
    this.runPendingCreates();
  }

  /** The tombstones the list was last merged with, so that one taken away merges again. */
  private mergedTombstones = '';

  /** Merges the list into this device's vessels; answers one that was not here before, if any. */
  private mergeList(): string | undefined {
    this.mergedTombstones = readTombstones().join(',');
    const before = readVehiclesMap();
    const merged = mergedWithCloud(before, this.list.vessels, new Set(readTombstones()));
    if (!merged) return undefined;
    writeVehiclesMap(merged);
    emitSettingsUpdatedFromCloud();
    return Object.keys(merged).find((vid) => !(vid in before));
  }

  /** Once per sign-in, with the list and the account document: the vessel to start on. */
  private chooseStart(): void {
    if (this.startChosen || !this.list.loaded || this.list.vessels.size === 0 || !this.account) return;
    this.startChosen = true;
    const choice = startChoice({
      map: readVehiclesMap(),
      vessels: this.list.vessels,
      tombstones: new Set(readTombstones()),
      active: readActiveVehicleId(),
      account: this.account,
      freshLocalProfile: isLocalProfileFresh(),
    });
    if (!choice) return;
    switchVehicle(choice.vid);
    if (choice.forget !== null) forgetVehicles([choice.forget]);
  }

  private resolveStart(): void {
    if (this.startResolved || !this.list.loaded || !this.account) return;
    this.startResolved = true;
    emitWindowEvent('cloud_startup_resolved');
    this.runPendingCreates();
  }

  /** With the whole list: vessels the cloud no longer lists for the user leave this device. */
  private pruneMap(): void {
    if (!this.list.loaded || this.list.partial) return;
    const map = readVehiclesMap();
    const gone = vesselsGone(
      Object.keys(map),
      this.list.vessels,
      new Set(getPendingCreateIds()),
      new Set(readTombstones()),
    );
    if (gone.length === 0) return;
    forgetVehicles(gone);
    // A member whose access ended is told, not just shown the start chooser.
    showSyncNotice(accessEnded(gone.map((vid) => storedVesselName(map, vid))));
  }

  /** Until the start is resolved the cloud may still list a vessel made here, or the start may drop it. */
  private runPendingCreates(): void {
    if (!this.stopped && this.startResolved) this.creations.run();
  }

  // ---- the active vessel ----

  private watchActive(): void {
    const vid = readActiveVehicleId();
    if (this.active?.vid === vid) return;
    this.active?.stop();
    this.active = null;
    if (this.tickTimer !== undefined) this.clock.clearTimeout(this.tickTimer);
    this.tickTimer = undefined;
    if (vid === '' || this.stopped) return;
    const watch: ActiveWatch = {vid, stop: () => {}, arrived: false, doc: undefined};
    this.active = watch;
    watch.stop = onFeedSnapshot(
      `vehicles/${vid}`,
      (snapshot) => this.activeArrived(watch, snapshot.data()),
      (error) => {
        // A vessel the user may not read is, to them, a vessel the cloud does not have.
        if (error.code === 'permission-denied') this.activeArrived(watch, undefined);
      },
    );
  }

  private activeArrived(watch: ActiveWatch, doc: JsonRecord | undefined): void {
    if (this.stopped || this.active !== watch || readActiveVehicleId() !== watch.vid) return;
    watch.doc = doc;
    this.readRole(watch.vid, doc);
    if (!watch.arrived) {
      watch.arrived = true;
      this.scheduleTick(watch);
      if (!doc) {
        this.runPendingCreates();
        return;
      }
      const base = readBase(watch.vid);
      if (!base || cloudDiffersFromBase(base, doc)) this.apply(watch.vid, doc);
      if (localChanges(this.uid, watch.vid).length > 0) this.requestPush();
      return;
    }
    this.applyIfMoved(watch);
  }

  /** The cloud's document, applied unless a push is due or it says nothing new. */
  private applyIfMoved(watch: ActiveWatch): void {
    const doc = watch.doc;
    if (!doc || this.pushTimer !== undefined || this.pushing) return;
    const base = readBase(watch.vid);
    const differs = base
      ? cloudDiffersFromBase(base, doc)
      : cloudConfigDiffers(getLocalVehicleConfig(this.uid, null), doc);
    if (differs) this.apply(watch.vid, doc);
  }

  private apply(vid: string, doc: JsonRecord): void {
    try {
      // Who changed a watch or the trip library elsewhere, read off the document before it lands.
      noteKeyWriters(vid, doc, this.uid, this.clock.now());
      const conflicts = applyCloudVehicleConfig(doc, vid);
      if (conflicts.length > 0) showSyncNotice(conflictMessage(conflicts));
    } catch (reason) {
      if (messageOf(reason) !== ACTIVE_VESSEL_CHANGED) throw reason;
    }
  }

  private scheduleTick(watch: ActiveWatch): void {
    this.tickTimer = this.clock.setTimeout(() => {
      this.tickTimer = undefined;
      if (this.stopped || this.active !== watch) return;
      this.applyIfMoved(watch);
      if (localChanges(this.uid, watch.vid).length > 0 || hasPendingPersonalPush(watch.vid)) this.requestPush();
      this.scheduleTick(watch);
    }, TICK_MS);
  }

  /** The user's standing on the active vessel, stored and announced when it changed. */
  private readRole(vid: string, doc: JsonRecord | undefined): void {
    const standing = standingOn(doc, this.uid);
    const owner = standing.isOwner ? '1' : '';
    if (localStore.text(MY_ROLE_KEY) !== standing.role || (localStore.text(IS_OWNER_KEY) ?? '') !== owner) {
      localStore.setText(MY_ROLE_KEY, standing.role);
      localStore.setText(IS_OWNER_KEY, owner);
      emitWindowEvent('role_updated');
    }
    const trusted = standing.source === 'member' || standing.source === 'owner';
    if (
      trusted &&
      !isDemoVessel(vid) &&
      !isDemoEmail(this.email) &&
      can(standing, 'view_secrets') &&
      !this.secretsFetched.has(vid)
    ) {
      this.secretsFetched.add(vid);
      vesselServices().fetchVesselSecrets(vid);
    }
  }

  // ---- pushing ----

  /**
   * A vessel joined again by invitation loses its tombstone: the list the cloud already sent now
   * brings it back, and a member with no vessel active starts on it.
   */
  private tombstonesChanged(): void {
    if (!this.list.loaded || readTombstones().join(',') === this.mergedTombstones) return;
    const back = this.mergeList();
    if (back !== undefined && readActiveVehicleId() === '') switchVehicle(back);
  }

  private settingsUpdated(): void {
    if (this.stopped) return;
    this.tombstonesChanged();
    this.watchActive();
    if (isSyncingCloud()) return;
    const vid = readActiveVehicleId();
    if (vid === '' || isDemoVessel(vid)) return;
    if (this.pushTimer !== undefined) this.clock.clearTimeout(this.pushTimer);
    this.pushTimer = this.clock.setTimeout(() => {
      this.pushTimer = undefined;
      this.requestPush();
    }, PUSH_DELAY_MS);
  }

  private requestPush(): void {
    if (this.stopped) return;
    if (this.pushing) {
      this.pushAgain = true;
      return;
    }
    const vid = readActiveVehicleId();
    if (vid === '' || isDemoVessel(vid)) return;
    this.pushing = true;
    void this.track(this.push(vid));
  }

  private async push(vid: string): Promise<void> {
    try {
      const result = await pushVehicleConfig(this.uid, this.cloud);
      if (result.conflicts.length > 0) showSyncNotice(conflictMessage(result.conflicts));
      if (result.written.some((key) => HUB_WATCH_KEYS.has(key))) vesselServices().refreshHub(vid);
      if (result.status === 'gave-up') {
        emitWindowEvent('cloud_sync_error', KEPT_CHANGING_ON_ANOTHER_DEVICE);
      } else {
        syncSucceeded();
        if (hasPendingPersonalPush(vid) && localChanges(this.uid, vid).length === 0) clearPendingPersonalPush(vid);
      }
    } catch (reason) {
      if (messageOf(reason) !== ACTIVE_VESSEL_CHANGED) {
        emitWindowEvent('cloud_sync_error', cloudSyncFailed(messageOf(reason, 'unknown error')));
      }
    } finally {
      this.pushing = false;
      emitWindowEvent('vessel_push_ended', vid);
      const again = this.pushAgain;
      this.pushAgain = false;
      if (again && !this.stopped && readActiveVehicleId() === vid) this.requestPush();
    }
  }
}
