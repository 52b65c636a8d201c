// What the alarm host last judged for the armed watch, kept on this device: the ring states, when
// the drag alarm began, whether the lost feed was announced, and the newest fix of the source the
// watch follows. A reload picks the watch up where it was (an alarm keeps its start, nothing is
// announced twice), and the screens show the fix the watch judges, not another source's.

import type {VesselLocation} from '../../base/events';
import {isRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import type {AnchorConfig} from './anchor_config';
import {INITIAL_RING, type RingState, untrustworthy} from './anchor_judgement';

export const ANCHOR_JUDGED_KEY = 'lt_anchor_judged';

export interface JudgedWatch {
  vid: string;
  armedTs: number;
  alarm: RingState;
  warn: RingState;
  /** When the drag alarm began, while the alarm ring drags. */
  dragSince: number | null;
  /** The lost feed was announced for this arming. */
  feedLost: boolean;
  /** The newest fix judged, of the source the watch follows. */
  fix: VesselLocation | null;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function ringOf(value: unknown): RingState {
  if (!isRecord(value)) return INITIAL_RING;
  const {status, distanceM, outsideCount, insideCount, lastFixTs} = value;
  if (status !== 'holding' && status !== 'dragging') return INITIAL_RING;
  if (![distanceM, outsideCount, insideCount, lastFixTs].every(finite)) return INITIAL_RING;
  return {status, distanceM, outsideCount, insideCount, lastFixTs} as RingState;
}

function fixOf(value: unknown): VesselLocation | null {
  if (!isRecord(value) || !finite(value.lat) || !finite(value.lon) || !finite(value.ts)) return null;
  if (typeof value.src !== 'string') return null;
  const fix: VesselLocation = {lat: value.lat, lon: value.lon, ts: value.ts, src: value.src as VesselLocation['src']};
  if (finite(value.acc)) fix.acc = value.acc;
  return fix;
}

/** The judgement of the vessel's watch armed at `armedTs`; null for any other. */
export function readJudged(vid: string, armedTs: number): JudgedWatch | null {
  const stored = localStore.record(ANCHOR_JUDGED_KEY);
  if (stored.vid !== vid || stored.armedTs !== armedTs || vid === '') return null;
  return {
    vid,
    armedTs,
    alarm: ringOf(stored.alarm),
    warn: ringOf(stored.warn),
    dragSince: finite(stored.dragSince) ? stored.dragSince : null,
    feedLost: stored.feedLost === true,
    fix: fixOf(stored.fix),
  };
}

export function writeJudged(judged: JudgedWatch): void {
  localStore.setJson(ANCHOR_JUDGED_KEY, judged);
}

export function forgetJudged(): void {
  localStore.remove(ANCHOR_JUDGED_KEY);
}

/**
 * Whether the watch judges fixes of this source kind: the kind it was armed from. A watch that
 * names no live kind (an old record) follows any.
 */
export function followsSource(config: AnchorConfig, src: string): boolean {
  return config.src === src || config.src === 'device' || config.src === 'manual';
}

/**
 * The fix a watch's screens show, for the anchor watch and the vessel-moved watch alike: the
 * vessel's position when the watch would judge it (a fix it can trust, of a source it follows),
 * else the newest fix the watch judged, whichever is newer. A fix the watch cannot trust is never
 * shown as where the watch sees the vessel, nor its age as the feed's.
 */
export function fixToShow(
  position: VesselLocation | null,
  judged: VesselLocation | null,
  judges: (position: VesselLocation) => boolean = () => true,
): VesselLocation | null {
  const own = position && !untrustworthy(position) && judges(position) ? position : null;
  if (!own) return judged;
  if (!judged) return own;
  return judged.ts > own.ts ? judged : own;
}

/**
 * The newest fix of the source the watch follows: the vessel's position when it is of that
 * source, else the one the host judged last (the position may be another source's meanwhile, or
 * one the watch cannot trust, which it does not judge: the screens show the fix it judged and its
 * age, never an untrusted one as current).
 */
export function watchedFix(
  config: AnchorConfig,
  position: VesselLocation | null,
  judged: JudgedWatch | null,
): VesselLocation | null {
  return fixToShow(position, judged?.fix ?? null, (fix) => followsSource(config, fix.src));
}
