// The trip planner screens' sentences that follow from data: the route card's roles, bearings and
// leg verdicts, and the cards behind the depth marks and charted dangers on the map.

import type {Verdict} from '../depth_check/depth_check';
import type {MarkVerdict} from './depth_marks';

export const NO_WAYPOINTS = 'No waypoints yet. Turn on Edit route above and click the map to drop the first one.';

/** "departure", "destination" or "stop {n}" for the waypoint at `index` of `count`. */
export function waypointRole(index: number, count: number): string {
  if (index === 0) return 'departure';
  if (index === count - 1) return 'destination';
  return `stop ${index}`;
}

/** A true bearing, rounded, in three digits. */
export function bearingText(degrees: number): string {
  const rounded = ((Math.round(degrees) % 360) + 360) % 360;
  return `${String(rounded).padStart(3, '0')}°`;
}

export const LEG_VERDICTS: Record<Verdict, string> = {
  hazard: 'Charted obstruction',
  shallow: 'Shallower than needed',
  clear: 'Charted deeper',
  unknown: 'Not checked',
};

export interface MarkText {
  chip: string;
  title: string;
  body: string;
}

const MARKS: Record<MarkVerdict | 'built-hazard', MarkText> = {
  unknown: {
    chip: 'No chart data',
    title: 'No chart data here',
    body: 'None of the charts this app reads cover this stretch, so nothing is known about its depth. That is not the same as it being deep enough. Check it on an official chart before you use the route.',
  },
  shallow: {
    chip: 'Too shallow',
    title: 'Shallower than your boat needs',
    body: 'The chart shows less water here than your draft plus the clearance you set under the keel.',
  },
  hazard: {
    chip: 'Obstruction',
    title: 'Charted obstruction',
    body: 'The chart records a wreck, rock or other obstruction on or right beside this stretch, and the path passes it. Look at this spot on an official chart before you use the route.',
  },
  'built-hazard': {
    chip: 'Land or obstruction',
    title: 'Land or a charted obstruction',
    body: 'This stretch crosses land, or passes a wreck, rock or other obstruction the chart records. Look at this spot on an official chart before you use the route.',
  },
};

/** A depth mark's wording; a hazard from a build (no depth check yet) may be land. */
export function markText(verdict: MarkVerdict, fromBuild: boolean): MarkText {
  return MARKS[verdict === 'hazard' && fromBuild ? 'built-hazard' : verdict];
}

/** The card's length line and, for a shallow run with a depth, its shallowest depth. */
export function markDetail(lengthM: number, length: string, verdict: MarkVerdict, shallowest: string | null): string {
  if (lengthM < 10) return '';
  return `This stretch: about ${length}.${verdict === 'shallow' && shallowest ? ` Shallowest charted depth: ${shallowest}.` : ''}`;
}

const DANGERS: Record<string, {kind: string; one: string}> = {
  UWTROC: {kind: 'Rock', one: 'An underwater rock'},
  WRECKS: {kind: 'Wreck', one: 'A wreck'},
  OBSTRN: {kind: 'Obstruction', one: 'An obstruction'},
};
const dangerOf = (objectClass: string) => DANGERS[objectClass] ?? (DANGERS.OBSTRN as {kind: string; one: string});

export function dangerLabel(objectClass: string, offRouteM: number | null): string {
  const {kind} = dangerOf(objectClass);
  return offRouteM === null ? kind : `${kind} · ${Math.round(offRouteM)} m off route`;
}

/** The card of a charted danger: what it is, how far off, its depth and water level. */
export function dangerCard(
  objectClass: string,
  offRouteM: number | null,
  depth: string | null,
  watlev: number | null,
): {title: string; body: string} {
  const {kind, one} = dangerOf(objectClass);
  let body = `${one} is charted at this spot${offRouteM === null ? '' : `, ${Math.round(offRouteM)} m from your route`}.`;
  body += depth === null ? ' The chart records no depth over it.' : ` Charted depth over it: ${depth}.`;
  if (watlev === 4) body += ' It covers and uncovers with the water level.';
  else if (watlev === 5) body += ' It is awash at chart datum.';
  else if (watlev === 3) body += ' It is always underwater.';
  body +=
    offRouteM !== null && offRouteM > 50
      ? ' Your route does not pass within 50 m of it, so the route is not marked.'
      : ' Your route passes close to it — check this spot on an official chart.';
  return {title: `${kind} charted here`, body};
}
