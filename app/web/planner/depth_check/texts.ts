// The depth check's panel, sentence by sentence. Bold words are their own segments.

import {ZONES} from '../charts/quality';
import {type DepthUnit, formatDepth} from '../route/units';
import type {DepthCheckRun} from './run_depth_check';

export interface Segment {
  text: string;
  bold?: boolean;
  /** A link, opened outside the app. */
  href?: string;
  tone?: 'warning';
}

export interface PanelLine {
  segments: Segment[];
  tone?: 'warning' | 'muted';
  /** Shown as an item of a list under the line before it. */
  item?: boolean;
}

const plain = (text: string, tone?: PanelLine['tone']): PanelLine =>
  tone ? {segments: [{text}], tone} : {segments: [{text}]};

export const CHECKING = 'Checking charted depths along the route…';

export function depthCheckPanel(run: DepthCheckRun, unit: DepthUnit, keelClearanceSetting: number | null): PanelLine[] {
  if (run.error !== null) {
    return [
      plain(
        `Couldn’t reach the depth source, so nothing was checked: ${run.error || 'The depth source could not be reached.'}`,
        'warning',
      ),
    ];
  }
  const r = run.result;
  if (r === null) return run.running ? [plain(CHECKING, 'muted')] : [];
  const req = formatDepth(r.requiredDepthM, unit);
  const lines: PanelLine[] = [];
  const headline = {
    hazard: 'The chart records a wreck, rock or obstruction on part of this route.',
    shallow: `Charted depths less than the ${req} you need on part of this route.`,
    clear: `Every point checked was charted deeper than the ${req} you need.`,
    unknown:
      r.counts.clear > 0
        ? 'Part of this route could not be checked against charted depths.'
        : 'This route could not be checked against charted depths.',
  }[r.verdict];
  lines.push(plain(headline));

  if (r.sampledStepM !== null) {
    let text = `Checked about every ${Math.round(r.sampledStepM)} m along the route`;
    if (r.sampledStepM > 1.5 * r.requestedStepM) {
      text += ` — coarser than the ${r.requestedStepM} m this check asks for, because the route is long enough to reach the sampling limit`;
    }
    lines.push(plain(`${text}. Anything narrower than that can lie between two checked points.`, 'muted'));
  }

  let tally = `${r.chartedPointCount} of ${r.samples.length} points had chart data`;
  if (r.noDataPointCount > 0) tally += `, ${r.noDataPointCount} had none`;
  if (r.failedPointCount > 0) tally += `, ${r.failedPointCount} couldn’t be looked up`;
  if (r.counts.shallow > 0) tally += ` — ${r.counts.shallow} shallower than the ${req} you need`;
  tally += '.';
  if (r.shallowestChartedM !== null)
    tally += ` Shallowest charted depth was ${r.shallowestChartedM.toFixed(1)} m below chart datum.`;
  lines.push(plain(tally));

  if (r.noDataPointCount > 0 || r.failedPointCount > 0) {
    lines.push(
      plain(
        'Where there was no chart data, nothing is known about the depth — that is not the same as finding it deep enough.',
      ),
    );
  }
  const degraded = r.hazardCheck.degradedSampleCount;
  if (r.hazardCheck.coverage === 'incomplete' && degraded > 0) {
    lines.push(
      plain(
        `Charted dangers could not be looked up for the whole route, so ${degraded} ${
          degraded === 1 ? 'point' : 'points'
        } the charted depths alone would have called deeper than the ${
          req
        } you need are reported as not known instead.`,
        'warning',
      ),
    );
  }

  const survey = run.survey;
  if (survey && survey.covered > 0) {
    const segments: Segment[] = [
      {
        text: `Of the points with no chart data, ${survey.covered} lie where a NOAA survey of the lake bed has soundings${
          survey.minM !== null ? ` (shallowest ${formatDepth(survey.minM, unit)})` : ''
        }. That is survey data, `,
      },
      {text: 'not a nautical chart', bold: true},
      {text: ' — the verdicts above don’t change.'},
    ];
    if (survey.shallower > 0)
      segments.push({text: ` ${survey.shallower} of them record no more water than your boat needs.`, bold: true});
    lines.push(survey.shallower > 0 ? {segments, tone: 'warning'} : {segments});
  }

  const quality = run.quality;
  if (quality && quality.complete && quality.worstBand !== null) {
    const segments: Segment[] = [
      {text: 'Survey quality along this route: '},
      {text: quality.areas.map((a) => a.band).join(', '), bold: true},
    ];
    const years = quality.areas
      .map((a) => a.surveyEnd?.slice(0, 4))
      .filter((y): y is string => !!y)
      .sort();
    segments.push({text: years.length > 0 ? ` — the oldest survey it crosses ended in ${years[0]}. ` : '. '});
    const zone = ZONES[quality.worstBand];
    segments.push({text: zone.summary});
    const atDepth = r.shallowestChartedM ?? r.requiredDepthM ?? 0;
    const accuracy = zone.depthAccuracyM(atDepth);
    const clearance = keelClearanceSetting ?? 0;
    let sentence: string;
    if (accuracy === null) {
      sentence =
        'On the worst-surveyed part of this route the chart states no depth accuracy at all, so there is nothing to compare your clearance against.';
    } else if (accuracy > clearance && keelClearanceSetting === null) {
      sentence = `There, the chart's own depths are stated to ±${accuracy.toFixed(1)} m, and you have set no clearance under the keel — so nothing was set aside for it. The depths this check compared could be that much shallower than charted.`;
    } else if (accuracy > clearance) {
      sentence = `There, the chart's own depths are stated to ±${accuracy.toFixed(1)} m — more than the ${formatDepth(
        clearance,
        unit,
      )} you set under the keel. The depths this check compared could be that much shallower than charted.`;
    } else {
      sentence = `There, the chart's own depths are stated to ±${accuracy.toFixed(1)} m, within the clearance you set under the keel.`;
    }
    segments.push({text: ` ${sentence}`});
    lines.push({segments});
  }
  return lines;
}
