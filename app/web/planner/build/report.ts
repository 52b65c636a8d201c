// The route report: what the built path crosses, its shore approaches, what is not known, canal
// figures, and, when a leg failed, why nothing was drawn.

import type {PanelLine, Segment} from '../depth_check/texts';
import {CANAL_LOCKS, CANAL_SEASON, CANALS, type CanalFigures, FEET_PER_METRE} from '../graph/canals';
import type {LegRouteResult, LegSegment} from '../grid/leg_result';
import {type DistanceUnit, formatDistance} from '../route/units';
import {endLabel, interiorStops, type LegPlan, type RoutePlan, splitApproaches} from './plan_route';

export interface ReportState {
  building: boolean;
  placedCount: number;
  hasDraft: boolean;
  plan: RoutePlan | null;
  vesselHeightM: number | null;
  /** The canal operator's navigation information page. */
  canalsLink: string;
}

const line = (text: string, extra: Partial<PanelLine> = {}): PanelLine => ({segments: [{text}], ...extra});

export function routeReport(state: ReportState, unit: DistanceUnit): PanelLine[] {
  const d = (m: number) => formatDistance(m, unit);
  if (state.building) {
    return [
      line(`Building the route${state.placedCount > 2 ? ` — ${state.placedCount - 1} legs` : ''}…`, {tone: 'muted'}),
    ];
  }
  if (!state.hasDraft && state.placedCount >= 2) {
    return [line('Set your boat’s draft in Trip Settings to build this route.')];
  }
  const plan = state.plan;
  if (!plan) return [];
  if (!plan.combined) return failedReport(plan, d);
  return joinedReport(plan, plan.combined, state, d);
}

function failedReport(plan: RoutePlan, d: (m: number) => string): PanelLine[] {
  if (plan.legs.length === 1) return explainLeg(plan.legs[0]!, d);
  const failed = plan.failedLegs;
  const lines: PanelLine[] = [];
  const headline =
    failed.length === plan.legs.length
      ? 'No usable path could be built.'
      : `${failed.length} of ${plan.legs.length} legs are not usable, so there is no route to show.`;
  lines.push(
    line(
      `${headline} A route is only as good as its worst leg, so nothing is drawn until every one of them has a path — a straight line stitched through the stretch that failed would look exactly like a route somebody planned.`,
    ),
  );
  for (const leg of failed) {
    lines.push(
      line(
        `${endLabel(leg.from, 3)} → ${endLabel(leg.to, 3)} — ${
          leg.refusal === 'crosses-land'
            ? `the only path found crosses ${d(leg.midRouteLandM)} of land`
            : 'no path through charted, deep-enough water'
        }`,
        {item: true},
      ),
    );
  }
  lines.push(line('Move the stop at one end of that leg into open water, or drop it.'));
  if (failed.length === 1) lines.push(...explainLeg(failed[0]!, d));
  return lines;
}

function explainLeg(leg: LegPlan, d: (m: number) => string): PanelLine[] {
  if (leg.refusal === 'crosses-land') {
    return [
      line(
        `A path was found, and ${d(leg.midRouteLandM)} of it runs over land. That is not a stretch to check — it is not a course, so it is not offered.`,
      ),
      line(
        'The shore approaches at each end are not counted here — getting off a dock crosses land by definition, and those stretches are drawn and marked as usual. This is land in the part the router chose.',
      ),
      line(
        'It usually means the water between these two places is not connected at the scale the chart was read at — a spit, a causeway or a lock in the way. Try a stop on the other side of it, or move an end into open water.',
      ),
    ];
  }
  const result = leg.result;
  const noWater = result.log.find((l) => l.startsWith('NO-WATER'));
  if (noWater) {
    const isStart = noWater.includes('the start waypoint');
    const w = isStart ? leg.from : leg.to;
    const name = w.name.trim();
    const who = name !== '' ? `“${name}”` : isStart ? 'The start waypoint' : 'The destination waypoint';
    return [
      line(
        `${who} sits on charted land or in water your boat can’t use, with no water deep enough for your boat anywhere near it. No path was computed.`,
      ),
      line(
        'Nothing has been drawn. A short way ashore is bridged automatically — a dock or a marina usually sits on charted land — but this waypoint is too far from anything routable. Drag it onto open water, or pick a spot just off the dock, and auto-route again.',
      ),
    ];
  }
  const capped = result.log.some((l) => l.startsWith('CAPPED'));
  const notBuilt = result.outcome === 'not-built';
  const lines: PanelLine[] = [];
  lines.push(
    line(
      notBuilt && capped
        ? 'These two waypoints are too far apart to auto-route between, so no chart was fetched and no path was worked out — try two waypoints closer together.'
        : notBuilt
          ? 'No path was worked out for these two waypoints, and nothing along the line between them has been examined.'
          : capped
            ? 'The search reached its limit before it found a way through, so it stopped looking. That isn’t the same as there being no route — try two waypoints closer together.'
            : 'No route was found that stays in charted water deep enough for your boat the whole way.',
    ),
  );
  const noPath = result.outcome === 'no-path';
  if (noPath) {
    lines.push(
      line(
        'If this leg runs through the New York State canals — Erie, Oswego, Champlain or Cayuga–Seneca — that is a known gap rather than something about your boat. No chart in this app carries channel geometry for the canal system, so it cannot be planned end to end yet, and no draft or waypoint change will open it.',
      ),
    );
  }
  let always =
    'Nothing has been drawn. A path is only ever built from water the chart records as deep enough — never across land, a charted shoal or a charted obstruction .';
  if (noPath && !capped) always += ' Water with no chart data is always allowed, so the blocker here is one of those.';
  always += ' You can still place waypoints yourself and check the depths along them.';
  lines.push(line(always));
  return lines;
}

const BLOCKING: ReadonlySet<string> = new Set(['land', 'shallow', 'hazard']);

/** A canal's figures as the report shows them: the Erie by its western section. */
const REPORTED_CANAL: Record<string, CanalFigures> = {
  'ERIE CANAL': CANALS.erieWest,
  'OSWEGO CANAL': CANALS.oswego,
  'CHAMPLAIN CANAL': CANALS.champlain,
  'CAYUGA-SENECA CANAL': CANALS.cayugaSeneca,
};

function joinedReport(plan: RoutePlan, r: LegRouteResult, state: ReportState, d: (m: number) => string): PanelLine[] {
  const lines: PanelLine[] = [];
  const v = r.distanceByVerdict;
  const incomplete = r.chartCoverage === 'incomplete';
  const top = (['hazard', 'shallow', 'unknown'] as const).find((k) => v[k] > 0) ?? null;
  lines.push(
    line(
      top === null
        ? 'Every part of this path is charted deeper than your boat needs.'
        : top === 'unknown' && incomplete
          ? 'No stretch of this path is reported as charted deep enough for your boat. Nothing is known about the depth there — that is not the same as it being deep enough.'
          : top === 'hazard'
            ? 'Part of this path runs across a charted obstruction or land. Check it before using it.'
            : top === 'shallow'
              ? 'Part of this path is not charted deep enough for your boat. Check it before using it.'
              : 'Part of this path crosses water this app has no chart data for. It may be well charted elsewhere — nothing is known about the depth HERE, and that is not the same as it being deep enough.',
      top === null ? {} : {tone: 'warning'},
    ),
  );
  const words = {
    hazard: 'across a charted obstruction or land',
    shallow: 'shallower than you need',
    unknown: incomplete
      ? 'not known — part of the chart behind this path went unread'
      : 'with no chart data available to this app',
    clear: 'charted deep enough',
  };
  for (const k of ['hazard', 'shallow', 'unknown', 'clear'] as const) {
    if (v[k] > 0) lines.push(line(`${d(v[k])} ${words[k]}`, {item: true}));
  }
  const surveyM = r.distanceByCellClass.survey;
  if (surveyM > 0) {
    lines.push({
      segments: [
        {
          text: `${d(surveyM)} of this path crosses water no chart in this app covers — beyond the US border — where a NOAA survey of the lake bed records more depth than your boat needs. That is survey data, `,
        },
        {text: 'not a nautical chart', bold: true},
        {text: ', so it is still counted as not known above. It is why the path can cross rather than go round.'},
      ],
    });
  }

  const stops = interiorStops(plan);
  if (stops.count > 0) {
    const one = stops.count === 1;
    lines.push(
      line(
        `${one ? 'One of the stops along the way is' : `${stops.count} of the stops along the way are`} also off the routing network, as a dock or a marina is. The approach into and back out of ${
          one ? 'it' : 'each'
        } — ${d(stops.approachM)} in all — was not routed either. It is drawn and marked for what it crosses, the same as the two ends, and those metres are counted in the totals above.`,
      ),
    );
    if (stops.landM > 500) {
      lines.push(
        line(
          `⚠️ ${d(stops.landM)} of the approach at ${one ? 'that stop' : 'those stops'} is over land. Move the stop to the water you would actually come alongside in.`,
          {tone: 'warning'},
        ),
      );
    }
  }

  const firstLeg = plan.legs[0]!.result,
    lastLeg = plan.legs[plan.legs.length - 1]!.result;
  const startGap = r.endpointGapM.start,
    goalGap = r.endpointGapM.goal;
  if (startGap > 0 || goalGap > 0) {
    const parts = [startGap > 0 ? `first ${d(startGap)}` : null, goalGap > 0 ? `last ${d(goalGap)}` : null].filter(
      (p): p is string => p !== null,
    );
    lines.push(
      line(`The ${parts.join(' and the ')} of this path ${parts.length === 2 ? 'are' : 'is'} a shore approach.`),
    );
    const approach: LegSegment[] = [
      ...(startGap > 0 ? splitApproaches(firstLeg).start : []),
      ...(goalGap > 0 ? splitApproaches(lastLeg).goal : []),
    ];
    const known = approach.every((s) => s.cellClass !== 'unknown');
    lines.push(
      line(
        known && approach.some((s) => BLOCKING.has(s.cellClass))
          ? 'The waypoint sits on charted land or in water shallower than your boat needs, as docks and marinas do. That stretch was not routed — it is drawn and marked for what it crosses, and getting to the waypoint itself is yours to judge.'
          : known
            ? 'It is charted deep enough for your boat: the waypoint is simply not on the routing network, rather than anything being in the way. That stretch was not routed — getting to the waypoint is yours to judge.'
            : 'It could not be examined against the chart, so nothing is known about what it crosses. That stretch was not routed — getting to the waypoint is yours to judge.',
      ),
    );
    const landM = approach.reduce((sum, s) => sum + (s.cellClass === 'land' ? s.distanceM : 0), 0);
    if (landM > 500) {
      lines.push(
        line(
          `⚠️ ${d(landM)} of that approach is over land — far more than getting off a dock. The waypoint is a long way from any water this boat can use, and the line drawn to it is not a course. Move it to the water you would actually approach from, or treat that stretch as something you arrange yourself.`,
          {tone: 'warning'},
        ),
      );
    }
  }

  const canals = [...new Set(r.canalLanes.map((lane) => REPORTED_CANAL[lane]).filter((c): c is CanalFigures => !!c))];
  if (r.canalDistanceM > 0 && canals.length > 0) lines.push(...canalSection(r.canalDistanceM, canals, state, d));

  let footer = `${d(r.distanceM)} in ${r.waypoints.length} waypoints, against ${d(r.directDistanceM)} in a straight line.`;
  if (r.cellM !== null)
    footer += ` Built on a grid of about ${Math.round(r.cellM)} m — anything narrower than that isn’t in it.`;
  if (plan.legs.length > 1) footer += ` Built as ${plan.legs.length} legs, one between each pair of places you chose.`;
  const usedGraph = plan.routers.includes('graph'),
    usedGrid = plan.routers.includes('raster');
  if (usedGraph && !usedGrid)
    footer += ' Computed from the prepared routing graph, which follows the charted channels rather than a grid.';
  if (usedGraph && usedGrid)
    footer +=
      ' Some legs were computed from the prepared routing graph and others from the chart grid, depending on where the graph covers.';
  lines.push(line(footer, {tone: 'muted'}));
  if (incomplete) {
    lines.push(
      line(
        'Part of the chart could not be fetched, so nothing here can be called charted-deep-enough — the stretches that would have been are reported as not known instead.',
        {tone: 'warning'},
      ),
    );
  }
  return lines;
}

const ft = (value: number) => String(value);

function canalSection(
  canalM: number,
  canals: CanalFigures[],
  state: ReportState,
  d: (m: number) => string,
): PanelLine[] {
  const lines: PanelLine[] = [];
  lines.push(
    line(
      `${d(canalM)} of this path runs in the ${canals.map((c) => c.label).join(' and the ')}. A canal is a maintained channel, so it is judged against the depth its operator publishes rather than the chart under it — and on a canal the chart is not what decides whether you can go.`,
    ),
  );
  const depth = Math.min(...canals.map((c) => c.controllingDepthFt));
  lines.push({
    item: true,
    segments: [
      {text: canals.length > 1 ? 'Controlling depths ' : 'Controlling depth '},
      {text: `${ft(depth)} ft`, bold: true},
      {text: ' on the shallowest part of your route. That is what it holds today, not the depth it is designed for.'},
    ],
  });
  const lowest = canals.reduce((a, b) => (b.lowestBridgeFt < a.lowestBridgeFt ? b : a));
  const bridge: Segment[] = [
    {text: `Lowest fixed bridge ${lowest.clearanceIsMinimum ? 'at least ' : ''}`},
    {text: `${ft(lowest.lowestBridgeFt)} ft`, bold: true},
    {text: ' — measure your air draft, not your mast. This is the figure that turns boats back.'},
  ];
  if (state.vesselHeightM !== null) {
    const heightFt = state.vesselHeightM * FEET_PER_METRE;
    const spare = lowest.lowestBridgeFt - heightFt;
    if (spare < 1)
      bridge.push({
        text: ` Your vessel height (${heightFt.toFixed(1)} ft) does not clear it.`,
        bold: true,
        tone: 'warning',
      });
    else
      bridge.push({
        text: ` Your vessel height (${heightFt.toFixed(1)} ft) is ${spare.toFixed(1)} ft under it on the published figure.`,
      });
  }
  lines.push({item: true, segments: bridge});
  lines.push(line(CANAL_LOCKS, {item: true}));
  lines.push(line(CANAL_SEASON, {item: true}));
  lines.push({
    tone: 'muted',
    segments: [
      {
        text: "These are the canal operator's published figures, read 2026-09-12 — not chart soundings, and not checked against today's water. Depths and clearances change; confirm against ",
      },
      {text: 'NYS Canals', href: state.canalsLink},
      {text: ' and their Notices to Mariners before you rely on them.'},
    ],
  });
  return lines;
}
