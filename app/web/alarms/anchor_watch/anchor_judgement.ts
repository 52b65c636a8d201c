// The anchor watch's judgement, free of storage and time: one fix through a ring (with the fix's
// accuracy as slack, and two fixes in a row deciding when one alone does not), the alarm and
// warning rings together, and whether the position feed can still be trusted.
// The twin of hub/position/anchor_judgement.cpp: both judge the alarm and warning rings by one rule,
// tested from common/testdata/anchor_tracks.json (whole tracks, with the few differences meant
// between the two named there) and common/testdata/anchor_distance.json.

import type {VesselLocation} from '../../base/events';
import type {Heartbeat} from '../live_feed/live_reply';
import {type AnchorConfig, isLivePosition} from './anchor_config';
import {distanceM, type LatLon} from './geo';
import {ANCHOR_STALE_MS, HEARTBEAT_LOST_MS} from './stale_fix';

export type RingStatus = 'holding' | 'dragging';

export interface RingState {
  status: RingStatus;
  distanceM: number;
  outsideCount: number;
  insideCount: number;
  lastFixTs: number;
}

export const INITIAL_RING: RingState = {status: 'holding', distanceM: 0, outsideCount: 0, insideCount: 0, lastFixTs: 0};

export interface RingFix extends LatLon {
  /** Metres. */
  acc?: number;
  /** Milliseconds since the epoch; 0 or absent when unknown. */
  ts?: number;
  /** The fix cannot be trusted (the hub judged it so, or its accuracy is unbounded). */
  unreliable?: boolean;
}

/**
 * A fix that says nothing trustworthy of where the vessel is: no usable position, the hub's verdict
 * that it cannot be trusted, or an accuracy that is not finite. Judged, it would count as back
 * inside (or as outside) and end or start a drag on a fix the hub would not count; armed at, it
 * would put the watch's centre where the vessel may never have been.
 */
export function untrustworthy(fix: RingFix): boolean {
  return (
    !Number.isFinite(fix.lat) ||
    !Number.isFinite(fix.lon) ||
    fix.unreliable === true ||
    (typeof fix.acc === 'number' && !Number.isFinite(fix.acc))
  );
}

export interface Ring extends LatLon {
  radiusM: number;
}

/**
 * One fix through one ring: one fix beyond the radius by more than its accuracy, or two in a row
 * beyond it, start a drag; one fix within it by more than its accuracy, or two in a row within it,
 * end one. The distance is compared as it is (half a metre out is out), and kept in whole metres.
 * A fix the watch cannot trust changes nothing.
 */
export function stepRing(state: RingState, ring: Ring, fix: RingFix): {state: RingState; alarm: boolean} {
  const ts = fix.ts ?? 0;
  if (ts && ts <= state.lastFixTs) return {state, alarm: false};
  // Neither counted nor breaking a count, and not taken as the last fix: the feed is only alive
  // with fixes the watch can judge.
  if (untrustworthy(fix)) return {state, alarm: false};
  // A negative accuracy is none: as slack it would count a fix outside as well inside.
  const slack = typeof fix.acc === 'number' && Number.isFinite(fix.acc) && fix.acc > 0 ? fix.acc : 0;
  const d = distanceM(ring, fix);
  const outside = d > ring.radiusM;
  const outsideCount = outside ? state.outsideCount + 1 : 0;
  const insideCount = outside ? 0 : state.insideCount + 1;
  let status: RingStatus;
  if (state.status === 'dragging') {
    status = (!outside && d + slack <= ring.radiusM) || insideCount >= 2 ? 'holding' : 'dragging';
  } else {
    status = (outside && d - slack > ring.radiusM) || outsideCount >= 2 ? 'dragging' : 'holding';
  }
  return {
    state: {status, distanceM: Math.round(d), outsideCount, insideCount, lastFixTs: ts},
    alarm: status === 'dragging' && state.status !== 'dragging',
  };
}

export interface AnchorRings {
  alarm: RingState;
  warn: RingState;
}

export interface AnchorStep {
  state: AnchorRings;
  alarm: boolean;
  recovered: boolean;
  warn: boolean;
  warnEvaluated: boolean;
}

export function stepAnchor(states: AnchorRings, config: AnchorConfig, fix: RingFix): AnchorStep {
  const alarmStep = stepRing(states.alarm, {lat: config.lat, lon: config.lon, radiusM: config.radiusM}, fix);
  let warn = states.warn;
  let warnBecame = false;
  let warnEvaluated = false;
  if (config.warnRadiusM !== undefined && alarmStep.state.status !== 'dragging') {
    const warnStep = stepRing(states.warn, {lat: config.lat, lon: config.lon, radiusM: config.warnRadiusM}, fix);
    warn = warnStep.state;
    warnBecame = warnStep.alarm;
    warnEvaluated = true;
  }
  return {
    state: {alarm: alarmStep.state, warn},
    alarm: alarmStep.alarm,
    recovered: states.alarm.status === 'dragging' && alarmStep.state.status === 'holding',
    warn: warnBecame,
    warnEvaluated,
  };
}

/**
 * A fix the watch can arm or re-drop from at all: live (not a pin), one it can trust, and no older
 * than the watch allows. One that is no longer current is asked about first (stale_fix.ts).
 */
export function canArmFrom(position: VesselLocation | null, now: number): boolean {
  return isLivePosition(position) && !untrustworthy(position) && now - position.ts <= ANCHOR_STALE_MS;
}

export type FeedState = 'ok' | 'unreliable' | 'lost';

export interface WatchFeedInput {
  fixAt: number | null;
  armedTs: number;
  heartbeat: Heartbeat | null;
  signature: string;
  now: number;
  staleMs: number;
}

/**
 * The hub's heartbeat when it judges these very watches, else the age of the last fix. A fix counts
 * from its own time, not from the arming: a watch armed on an old fix has an old fix.
 */
export function watchFeedState({fixAt, heartbeat, signature, now, staleMs}: WatchFeedInput): {
  state: FeedState;
  source: 'heartbeat' | 'fix';
} {
  if (heartbeat && signature !== '0' && heartbeat.sig === signature) {
    if (now - heartbeat.at > HEARTBEAT_LOST_MS) return {state: 'lost', source: 'heartbeat'};
    return {state: heartbeat.unreliable ? 'unreliable' : 'ok', source: 'heartbeat'};
  }
  if (!fixAt || now - fixAt > staleMs) return {state: 'lost', source: 'fix'};
  return {state: 'ok', source: 'fix'};
}
