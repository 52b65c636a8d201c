// A valve card's run control: starting and stopping runs through the command road, and supervising
// the run from the valve's readings while the card is open (confirmation of a command, auto-restart,
// taking over a run started elsewhere, the software volume limit, the metering warning, the wash
// down's hand-over). Time comes from the injected clock and timers, so tests never wait.
//
// A valve closed for a flood or a volume limit stays closed: no auto-restart follows such a close,
// nor any while the card's flood mark is set, until a person starts water again. A close for a
// flood is followed until a reading of the valve confirms it (or says the water still runs).

import {messageOf} from '../../base/errors';
import {type KeyValueStore, localStore} from '../../base/storage';
import {HubHttpError} from '../../hub/hub_client';
import {
  type CycleRecord,
  inputKeys,
  MAX_RUN_MINUTES,
  NO_LIMIT_LITRES,
  type NormalRunProfile,
  normalRunMinutesAndLitres,
  type RunParams,
  readCycle,
  runParams,
  type Unit,
} from './run_profile';
import {
  AUTO_RESTART,
  AUTO_RESTART_HELD,
  AUTO_RESTART_SKIPPED,
  FLOOD_CLOSE_CONFIRMED,
  FLOOD_STILL_RUNNING,
  FLOOD_STOP,
  FOLLOW_UP_HELD,
  HAND_OVER,
  KEPT_CLOSED,
  LIMIT_STOP,
  MANUAL_STOP,
  MONITOR_REFUSED,
  NOT_METERING,
  openedDuringFlood,
  overMaximum,
  SOFTWARE_CUTOFF,
  START_FAILED,
  startingRun,
  takeOver,
} from './texts';
import type {HubValveReading} from './valve_state';

export const CONFIRM_MIN_MS = 1500;
export const EFFECTIVE_INTERVAL_SECS = 5;
export const CONFIRM_WAIT_MS = Math.max(30000, EFFECTIVE_INTERVAL_SECS * 1000 + 5000);
export const REFRESH_AFTER_MS = 2500;
export const AUTO_RESTART_DELAY_MS = 5000;
/** A run that ended with this little left ended by its timer. */
export const TIMER_END_SECS = EFFECTIVE_INTERVAL_SECS + 15;

export type ValveLogType = 'info' | 'success' | 'warning' | 'danger';
export type StopReason = 'manual' | 'limit' | 'flood';

/** Where the card's close for a flood stands: sent to a road, then confirmed by a reading, or failed. */
export interface FloodCloseView {
  state: 'sending' | 'sent' | 'confirmed' | 'failed';
  detail: string;
  at: number;
}

export interface RunControlDeps {
  dev: string;
  log: (type: ValveLogType, message: string) => void;
  /** Opens through the command road; rejects with the sentence when no road took it. */
  open: (params: RunParams, byUser: boolean) => Promise<void>;
  /** Closes through the command road; rejects (after logging) when no road closed it. */
  close: (reason: StopReason) => Promise<void>;
  /** Whether the member may operate devices (the capability `control_devices`). */
  mayControl: () => boolean;
  profile: () => NormalRunProfile;
  unit: () => Unit;
  /** The card's flood mark. */
  floodActive: () => boolean;
  /** Who reports water now, in a sentence; null while no flood is known. */
  wetNow?: () => string | null;
  /** Asks the card to read the valve again. */
  refresh: () => void;
  /** Shows a command's failure; null takes the last one away, as a new attempt starts. */
  showError: (message: string | null) => void;
  now?: () => number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
  store?: KeyValueStore;
}

export interface RunControlView {
  expected: 'open' | 'closed' | null;
  busy: 'start' | 'stop' | null;
  handOverAt: number | null;
  appStarted: boolean;
  targetSecs: number;
  targetLitres: number;
  /** The start command's time and duration, until the first reading after it. */
  startedAt: number | null;
  /** The last close for a flood, until a start by a person. */
  floodClose: FloodCloseView | null;
  /** A person's start during a flood, waiting for the deliberate second step: who is wet. */
  reopen: {wet: string} | null;
}

const FLOOD_REFUSAL = /a flood is active - (.+?); the valves stay closed/;

/** The hub's refusal of an open during a flood: who is wet, in its words; null for another one. */
export function floodRefusal(failure: unknown): string | null {
  if (!(failure instanceof HubHttpError) || failure.status !== 409) return null;
  const found = FLOOD_REFUSAL.exec(failure.detail) ?? FLOOD_REFUSAL.exec(failure.message);
  return found ? `${found[1]}.` : null;
}

export class ValveRunControl {
  private view: RunControlView;
  private lastCommandAt = 0;
  private lastWatering: boolean | null = null;
  private lastRemain = 0;
  private warned = false;
  /** The last close this card sent was for a flood or a limit. */
  private closedForSafety = false;
  /** A reading said closed while the close for a flood was still on its road. */
  private closedSeen = false;
  private plan: unknown = null;
  /** The start the second step would send, deliberately. */
  private pendingReopen: (() => Promise<boolean>) | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly now: () => number;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;
  private readonly store: KeyValueStore;

  constructor(private readonly deps: RunControlDeps) {
    this.now = deps.now ?? Date.now;
    this.setTimer = deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = deps.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
    this.store = deps.store ?? localStore;
    const keys = inputKeys(deps.dev);
    // A run's targets belong to that run: they are kept only while its cycle record still holds,
    // so an old run's limit never judges a later one.
    const ongoing = readCycle(deps.dev, this.now(), this.store) !== null;
    if (!ongoing) this.forgetTargets();
    this.view = {
      expected: null,
      busy: null,
      handOverAt: null,
      appStarted: false,
      targetSecs: ongoing ? Number(this.store.text(keys.targetSecs)) || 0 : 0,
      targetLitres: ongoing ? Number(this.store.text(keys.targetLitres)) || 0 : 0,
      startedAt: null,
      floodClose: null,
      reopen: null,
    };
  }

  get state(): RunControlView {
    return this.view;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  dispose(): void {
    if (this.plan !== null) this.clearTimer(this.plan);
    this.plan = null;
    this.listeners.clear();
  }

  private set(changes: Partial<RunControlView>) {
    this.view = {...this.view, ...changes};
    for (const listener of [...this.listeners]) listener();
  }

  private setTargets(secs: number, litres: number) {
    const keys = inputKeys(this.deps.dev);
    this.store.setText(keys.targetSecs, String(secs));
    this.store.setText(keys.targetLitres, String(litres));
    this.set({targetSecs: secs, targetLitres: litres});
  }

  private forgetTargets() {
    const keys = inputKeys(this.deps.dev);
    this.store.remove(keys.targetSecs);
    this.store.remove(keys.targetLitres);
  }

  /** Writes a line to the card's event log. */
  log(type: ValveLogType, message: string): void {
    this.deps.log(type, message);
  }

  /** A later plan (a delayed fill, an auto-restart) replaces an earlier one. */
  schedule(run: () => void, ms: number): void {
    if (this.plan !== null) this.clearTimer(this.plan);
    this.plan = this.setTimer(() => {
      this.plan = null;
      run();
    }, ms);
  }

  private refuseByUser(): boolean {
    if (this.deps.mayControl()) return false;
    this.deps.log('warning', MONITOR_REFUSED);
    return true;
  }

  async startRun(
    minutes: number,
    litres: number,
    handOverToNormal: boolean,
    byUser: boolean,
    deliberate = false,
  ): Promise<boolean> {
    if (byUser && this.refuseByUser()) return false;
    // No silent reopen during a flood: a person's start asks the second step, nothing else starts.
    const wet = deliberate ? null : (this.deps.wetNow?.() ?? null);
    if (wet !== null) {
      if (!byUser) {
        this.deps.log('info', FOLLOW_UP_HELD);
        this.set({handOverAt: null});
        return false;
      }
      this.askReopen(wet, minutes, litres, handOverToNormal);
      return false;
    }
    if (byUser) {
      this.closedForSafety = false;
      if (this.view.floodClose !== null) this.set({floodClose: null});
    }
    let m = minutes;
    if (m > MAX_RUN_MINUTES) {
      this.deps.log('info', overMaximum(m, MAX_RUN_MINUTES));
      m = MAX_RUN_MINUTES;
    }
    const now = this.now();
    this.deps.showError(null);
    this.setTargets(m * 60, litres);
    const cycle: CycleRecord = {startedAt: now, durationMins: m, targetVolumeL: litres};
    this.store.setJson(inputKeys(this.deps.dev).cycle, cycle);
    this.lastCommandAt = now;
    this.set({appStarted: true, busy: 'start', expected: 'open', startedAt: now});
    this.deps.log('info', startingRun(m, litres));
    try {
      const params = runParams(m, litres, handOverToNormal);
      await this.deps.open(deliberate ? {...params, deliberate: true} : params, byUser);
    } catch (reason) {
      const message = messageOf(reason, String(reason));
      this.deps.log('danger', START_FAILED(message));
      const refused = byUser && !deliberate ? floodRefusal(reason) : null;
      this.set({expected: null, busy: null, handOverAt: null, startedAt: null});
      // The hub knows of a flood the page did not: the same second step, in the hub's words.
      if (refused !== null) this.askReopen(refused, minutes, litres, handOverToNormal);
      else this.deps.showError(message);
      return false;
    }
    if (handOverToNormal) this.set({handOverAt: null});
    this.afterCommand('open');
    return true;
  }

  async stopRun(reason: StopReason): Promise<boolean> {
    if (reason === 'manual' && this.refuseByUser()) return false;
    this.deps.log('warning', reason === 'limit' ? LIMIT_STOP : reason === 'flood' ? FLOOD_STOP : MANUAL_STOP);
    if (reason !== 'manual') this.closedForSafety = true;
    this.lastCommandAt = this.now();
    this.deps.showError(null);
    const flood = reason === 'flood';
    this.closedSeen = false;
    this.set({
      expected: 'closed',
      handOverAt: null,
      busy: 'stop',
      ...(flood ? {floodClose: {state: 'sending' as const, detail: '', at: this.lastCommandAt}} : {}),
    });
    try {
      await this.deps.close(reason);
    } catch (failure) {
      const message = messageOf(failure, String(failure));
      this.deps.showError(message);
      this.set({
        expected: null,
        busy: null,
        ...(flood ? {floodClose: {state: 'failed' as const, detail: message, at: this.now()}} : {}),
      });
      return false;
    }
    if (flood && this.view.floodClose?.state === 'sending') {
      this.set({floodClose: {state: 'sent', detail: '', at: this.now()}});
      if (this.closedSeen) this.judgeFloodClose(false);
    }
    this.afterCommand('closed');
    return true;
  }

  /** A reading of the valve, by any road, against the close for a flood that awaits it. */
  private judgeFloodClose(watering: boolean) {
    const close = this.view.floodClose;
    if (close === null || close.state === 'confirmed') return;
    if (close.state === 'sending') {
      // Judged once the road has answered: the reading may come first.
      if (!watering) this.closedSeen = true;
      return;
    }
    const since = this.now() - this.lastCommandAt;
    // Any reading taken once a road took the close tells: a closed valve is closed, however soon.
    if (!watering) {
      this.set({floodClose: {state: 'confirmed', detail: '', at: this.now()}});
      this.deps.log('success', FLOOD_CLOSE_CONFIRMED);
    } else if (close.state === 'sent' && since >= CONFIRM_WAIT_MS) {
      this.set({floodClose: {state: 'failed', detail: FLOOD_STILL_RUNNING, at: this.now()}});
      this.deps.log('danger', FLOOD_STILL_RUNNING);
    }
  }

  private afterCommand(expected: 'open' | 'closed') {
    const sentAt = this.lastCommandAt;
    this.setTimer(() => {
      if (this.lastCommandAt === sentAt && this.view.expected === expected) this.set({expected: null, busy: null});
    }, CONFIRM_WAIT_MS);
    this.setTimer(() => this.deps.refresh(), REFRESH_AFTER_MS);
  }

  private askReopen(wet: string, minutes: number, litres: number, handOver: boolean) {
    const handOverAt = this.view.handOverAt;
    this.pendingReopen = () => {
      if (handOverAt !== null) this.set({handOverAt});
      return this.startRun(minutes, litres, handOver, true, true);
    };
    this.set({reopen: {wet}, handOverAt: null});
  }

  /** The second step's "open anyway": the start goes, marked deliberate for the hub. */
  confirmReopen(): Promise<boolean> {
    const go = this.pendingReopen;
    const wet = this.view.reopen?.wet ?? '';
    this.pendingReopen = null;
    this.set({reopen: null});
    if (!go) return Promise.resolve(false);
    this.deps.log('warning', openedDuringFlood(wet));
    return go();
  }

  /** The second step's "keep it closed". */
  cancelReopen(): void {
    if (this.view.reopen === null) return;
    this.pendingReopen = null;
    this.set({reopen: null});
    this.deps.log('info', KEPT_CLOSED);
  }

  /** Starts the Normal Run profile. */
  startNormalRun(byUser: boolean): Promise<boolean> {
    const {durationMins, volumeLiters} = normalRunMinutesAndLitres(this.deps.profile(), this.deps.unit());
    return this.startRun(durationMins, volumeLiters, false, byUser);
  }

  /** A wash down; with hand-over the Normal Run follows when its time is up. */
  startWashDown(minutes: number, handOver: boolean): Promise<boolean> {
    if (!this.deps.mayControl()) return this.startRun(minutes, 0, handOver, true);
    this.set({handOverAt: handOver ? this.now() + minutes * 60000 : null});
    return this.startRun(minutes, handOver ? 0 : 99999, handOver, true);
  }

  /** Rule 1, on any reading: true while a command awaits confirmation (the pass ends there). */
  confirm(watering: boolean): boolean {
    this.judgeFloodClose(watering);
    const expected = this.view.expected;
    if (expected === null) return false;
    const since = this.now() - this.lastCommandAt;
    const matches = watering === (expected === 'open');
    if (matches && since >= CONFIRM_MIN_MS) {
      this.set({expected: null, busy: null, startedAt: null});
      return false;
    }
    if (matches || since < CONFIRM_WAIT_MS) return true;
    this.set({expected: null, busy: null, startedAt: null});
    return false;
  }

  /**
   * The supervision of one reading of the hub's live view. Answers false when the pass ends
   * because a command awaits confirmation.
   */
  onHubReading(reading: HubValveReading): boolean {
    if (this.confirm(reading.watering)) {
      this.lastWatering = reading.watering;
      return false;
    }
    const wasWatering = this.lastWatering === true;
    this.lastWatering = reading.watering;
    const dev = this.deps.dev;
    if (wasWatering && !reading.watering) this.judgeRestart();
    if (!reading.watering) {
      this.store.remove(inputKeys(dev).cycle);
      this.forgetTargets();
      this.warned = false;
      if (this.view.appStarted) this.set({appStarted: false});
      if (this.view.targetSecs !== 0 || this.view.targetLitres !== 0) this.set({targetSecs: 0, targetLitres: 0});
      this.lastRemain = reading.remain_s;
      return true;
    }
    this.lastRemain = reading.remain_s;
    const cycle = readCycle(dev, this.now(), this.store);
    if (!this.view.appStarted && cycle) {
      this.set({appStarted: true});
      if (this.view.targetLitres <= 0 || this.view.targetSecs <= 0) {
        this.setTargets(this.view.targetSecs || cycle.durationMins * 60, this.view.targetLitres || cycle.targetVolumeL);
      }
    }
    if (this.view.targetLitres <= 0 && reading.cap_l > 0) this.setTargets(this.view.targetSecs, reading.cap_l);
    const target = this.view.targetLitres;
    if (target <= 0 && !this.view.appStarted && this.view.expected === null) {
      const {durationMins, volumeLiters} = normalRunMinutesAndLitres(this.deps.profile(), this.deps.unit());
      const imperial = this.deps.unit() === 'imperial';
      const shown = Math.round(imperial ? volumeLiters * 0.264172 : volumeLiters);
      this.deps.log('info', takeOver(durationMins, shown, imperial ? 'gal' : 'L'));
      void this.startRun(durationMins, volumeLiters, false, false);
      return true;
    }
    const limited = target > 0 && target < NO_LIMIT_LITRES;
    if (limited && !reading.meters && !this.warned) {
      this.warned = true;
      this.deps.log('warning', NOT_METERING);
    }
    if (limited && reading.meters && reading.vol_l >= target && this.view.expected !== 'closed') {
      this.deps.log('success', SOFTWARE_CUTOFF);
      void this.stopRun('limit');
      return true;
    }
    const handOverAt = this.view.handOverAt;
    if (handOverAt !== null && this.now() >= handOverAt) {
      this.set({handOverAt: null});
      this.deps.log('info', HAND_OVER);
      void this.startNormalRun(false);
    }
    return true;
  }

  private judgeRestart() {
    if (!this.deps.profile().autoRestart) return;
    if (this.closedForSafety || this.deps.floodActive()) {
      this.deps.log('info', AUTO_RESTART_HELD);
      return;
    }
    if (this.lastRemain <= TIMER_END_SECS) {
      this.deps.log('info', AUTO_RESTART);
      this.schedule(() => void this.startNormalRun(false), AUTO_RESTART_DELAY_MS);
    } else {
      this.deps.log('info', AUTO_RESTART_SKIPPED);
    }
  }

  /** The remaining seconds to show: the hand-over's countdown while one is pending. */
  remainingSecs(polled: number): number {
    const handOverAt = this.view.handOverAt;
    return handOverAt !== null ? Math.max(0, Math.round((handOverAt - this.now()) / 1000)) : polled;
  }
}
