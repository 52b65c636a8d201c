// The vessel's hub on this network, followed on one standing request for the whole page, whatever
// screen is shown and whether or not the cloud answers: its valves' live state, the floods it
// holds (active or lately cleared, each with its one id) and where each valve's close stands. The
// hub answers the request as soon as any of them changes, and at least every 15 s, so a hub that
// has not answered for 20 s is silent (said so in routers/connectivity/hub_lan.ts). The request
// runs while anything follows it: the flood alarm always, a valve card while it is shown.

import {useSyncExternalStore} from 'react';

import {messageOf} from '../base/errors';
import {asFiniteNumber, asList, asRecord, isRecord, type JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import {HUB_FRESH_MS, setHubLanAnswer} from '../routers/connectivity/hub_lan';
import {isHubDevice} from '../routers/connectivity/hub_status';
import {getDevices} from '../vessel/vehicle_manager';
import {isDemoVessel, readActiveVehicleId} from '../vessel/vessel_keys';
import {hasLanReach} from './hub_client';
import {hubValveState} from './valve_commands';

const LOCAL_POLLING_KEY = 'lt_is_local_polling';
/** How long the hub holds the request while nothing changes. */
export const FEED_WAIT_SECS = 15;
/** The pause between one answer and the next request. */
export const FEED_GAP_MS = 500;
/** The pauses after failures in a row: short while the hub was heard, longer while it never was. */
const RETRY_HEARD_MS = [2000, 5000, 10000];
const RETRY_UNHEARD_MS = [2000, 10000, 30000];
/** How often a page with no hub to follow looks again (a hub added, the vessel changed). */
const IDLE_MS = 5000;

export interface HubFlood {
  /** The alarm's one id, the same on the cloud road. */
  id: string;
  /** The sensor's device id as it reported. */
  sensor: string;
  event: string;
  /** The hub's time of the first wet report of this flood. */
  sinceMs: number;
  lastMs: number;
  reports: number;
  state: 'active' | 'cleared';
  clearedMs: number | null;
}

export type HubCloseState = 'asked' | 'retrying' | 'confirmed' | 'failed';

export interface HubClose {
  devId: string;
  kind: string;
  alarmId: string;
  state: HubCloseState;
  attempts: number;
  firstMs: number | null;
  lastMs: number | null;
  nextTryMs: number | null;
  lastError: string;
  doneMs: number | null;
}

export interface LinkTapFeed {
  vid: string;
  /** The revision of the last answer; null before the first. */
  rev: number | null;
  valves: readonly JsonRecord[];
  floods: readonly HubFlood[];
  closes: readonly HubClose[];
  /** When the hub last answered; null when never since the page started (or the vessel changed). */
  heardAt: number | null;
  /** It answered within HUB_FRESH_MS: its state is the hub's now. */
  answering: boolean;
  /** Why the last request got no answer, until one gets an answer. */
  failure: string | null;
}

const EMPTY: LinkTapFeed = {
  vid: '',
  rev: null,
  valves: [],
  floods: [],
  closes: [],
  heardAt: null,
  answering: false,
  failure: null,
};

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

export function readFloods(value: unknown): HubFlood[] {
  return asList(value).flatMap((entry): HubFlood[] => {
    if (!isRecord(entry)) return [];
    const sensor = text(entry.sensor);
    const sinceMs = asFiniteNumber(entry.sinceMs);
    if (sensor === '' || sinceMs === null) return [];
    return [
      {
        id: text(entry.id),
        sensor,
        event: text(entry.event),
        sinceMs,
        lastMs: asFiniteNumber(entry.lastMs) ?? sinceMs,
        reports: asFiniteNumber(entry.reports) ?? 1,
        state: entry.state === 'cleared' ? 'cleared' : 'active',
        clearedMs: asFiniteNumber(entry.clearedMs),
      },
    ];
  });
}

const CLOSE_STATES: readonly HubCloseState[] = ['asked', 'retrying', 'confirmed', 'failed'];

export function readCloses(value: unknown): HubClose[] {
  return asList(value).flatMap((entry): HubClose[] => {
    if (!isRecord(entry)) return [];
    const devId = text(entry.devId);
    const state = CLOSE_STATES.find((s) => s === entry.state);
    if (devId === '' || state === undefined) return [];
    return [
      {
        devId,
        kind: text(entry.kind),
        alarmId: text(entry.alarmId),
        state,
        attempts: asFiniteNumber(entry.attempts) ?? 0,
        firstMs: asFiniteNumber(entry.firstMs),
        lastMs: asFiniteNumber(entry.lastMs),
        nextTryMs: asFiniteNumber(entry.nextTryMs),
        lastError: text(entry.lastError),
        doneMs: asFiniteNumber(entry.doneMs),
      },
    ];
  });
}

let feed: LinkTapFeed = EMPTY;
const listeners = new Set<() => void>();
let stopLoop: (() => void) | null = null;

export const linkTapFeed = (): LinkTapFeed => feed;

function publish(next: LinkTapFeed) {
  feed = next;
  const silentSince = !next.answering && next.heardAt !== null ? next.heardAt : null;
  setHubLanAnswer({vid: next.vid, heardAt: next.heardAt, answering: next.answering, silentSince});
  for (const listener of [...listeners]) listener();
}

/** A hub is listed for the vessel, or this device reads the valves on this network. */
const hubToFollow = () =>
  getDevices().some((d) => d.enabled !== false && isHubDevice(d)) || localStore.text(LOCAL_POLLING_KEY) === 'true';

function startLoop(): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let freshTimer: ReturnType<typeof setTimeout> | undefined;
  let failures = 0;
  const schedule = (ms: number) => {
    clearTimeout(timer);
    timer = setTimeout(() => void step(), ms);
  };
  // Silence is judged on the clock, not on a failure: a request still held past the limit counts.
  const watchFreshness = (at: number) => {
    clearTimeout(freshTimer);
    freshTimer = setTimeout(() => {
      if (!stopped && feed.heardAt === at && feed.answering) publish({...feed, answering: false});
    }, HUB_FRESH_MS);
  };

  const step = async () => {
    if (stopped) return;
    const vid = readActiveVehicleId();
    if (!vid || isDemoVessel(vid) || !hasLanReach() || !hubToFollow()) {
      clearTimeout(freshTimer);
      if (feed !== EMPTY && (feed.vid !== vid || feed.heardAt !== null || feed.failure !== null))
        publish({...EMPTY, vid});
      schedule(IDLE_MS);
      return;
    }
    if (feed.vid !== vid) {
      clearTimeout(freshTimer);
      failures = 0;
      publish({...EMPTY, vid});
    }
    const since = feed.rev;
    try {
      const body = asRecord(await hubValveState({...(since === null ? {} : {since}), waitSecs: FEED_WAIT_SECS}, {vid}));
      if (stopped) return;
      if (readActiveVehicleId() !== vid) return schedule(0);
      failures = 0;
      const at = Date.now();
      publish({
        vid,
        rev: asFiniteNumber(body.rev),
        valves: asList(body.valves).filter(isRecord),
        floods: readFloods(body.floods),
        closes: readCloses(body.closes),
        heardAt: at,
        answering: true,
        failure: null,
      });
      watchFreshness(at);
      schedule(FEED_GAP_MS);
    } catch (reason) {
      if (stopped) return;
      const pauses = feed.heardAt === null ? RETRY_UNHEARD_MS : RETRY_HEARD_MS;
      const pause = pauses[Math.min(failures, pauses.length - 1)] as number;
      failures++;
      // A new revision is asked for afresh: the hub may have restarted meanwhile.
      publish({...feed, rev: null, failure: messageOf(reason, 'The hub did not answer.')});
      schedule(pause);
    }
  };

  schedule(0);
  return () => {
    stopped = true;
    clearTimeout(timer);
    clearTimeout(freshTimer);
  };
}

/** Follows the feed; the first follower starts the request, the last one gone stops it. */
export function subscribeLinkTapFeed(listener: () => void): () => void {
  listeners.add(listener);
  if (stopLoop === null) stopLoop = startLoop();
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && stopLoop) {
      stopLoop();
      stopLoop = null;
    }
  };
}

export const useLinkTapFeed = (): LinkTapFeed => useSyncExternalStore(subscribeLinkTapFeed, linkTapFeed);

/** @internal The tests start each case with no hub followed. */
export function resetLinkTapFeed(): void {
  stopLoop?.();
  stopLoop = null;
  listeners.clear();
  publish(EMPTY);
}
