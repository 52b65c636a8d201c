import {describe, expect, it} from 'vitest';

import {attributionLine, coverageChip, coverageState, hereLine, samplePoints, surveyInView} from './chart_coverage';
import {DEFAULT_MAP_PREFS} from './map_prefs';
import type {SurveyMeta} from './style_sources';

const survey: SurveyMeta = {
  minZoom: 6,
  maxZoom: 11,
  bounds: [-93, 41, -75, 49],
  covered: ['9/132/188'],
  version: 1,
  label: '',
  edge: [],
};

describe('chart coverage', () => {
  it('moves from none to partial to charted while panning onto a charted harbour', () => {
    const reading = {view: 'chart' as const, zoom: 12, hasVectorChart: true, chartErrored: false};
    const states = [0, 17, 48].map((chartedPoints) => coverageState({...reading, chartedPoints}));
    expect(states).toEqual(['none', 'partial', 'charted']);
    expect(states.map((state) => coverageChip('chart', state, false))).toEqual([
      'No nautical chart for this area',
      'Hatched areas: no nautical chart',
      null,
    ]);
    expect(coverageState({...reading, chartedPoints: 0, chartErrored: true})).toBe('failed');
    expect(coverageState({...reading, chartedPoints: 48, zoom: 4.9})).toBe('zoomed-out');
    expect(coverageState({...reading, chartedPoints: 0, hasVectorChart: false})).toBe('raster');
    expect(samplePoints(800, 600)).toHaveLength(48);
    expect(samplePoints(800, 600)[0]).toEqual({x: 50, y: 50});
  });

  it('says what the view shows here', () => {
    expect(hereLine('chart', 'raster', false)).toBe('Chart here: NOAA’s own chart render');
    expect(hereLine('hybrid', 'charted', false)).toBe(
      'Hybrid: satellite photo (USGS/USDA · US only · blurs past zoom 16) with the chart over the water: NOAA ENC · charted depths and aids',
    );
    expect(hereLine('hybrid', 'failed', false)).toBe(
      'Hybrid: satellite photo (USGS/USDA · US only · blurs past zoom 16) with Chart tiles did not load for this view.',
    );
    expect(hereLine('chart', 'charted', true)).toBe(
      'Chart here: NOAA ENC · charted depths and aids. Shaded water past the dashed line is survey depth (NOAA/CHS, 1990s), not a chart.',
    );
    expect(hereLine('relief', 'pending', true)).toBe(
      'Relief: NOAA NCEI survey model, with Great Lakes survey depth (NOAA/CHS, 1990s) · not a chart',
    );
    expect(hereLine('chart', 'pending', false)).toBe('Checking chart coverage…');
    expect(coverageChip('relief', 'pending', false)).toBe('Survey relief, not a nautical chart');
    expect(coverageChip('street', 'none', false)).toBeNull();
    expect(coverageChip('hybrid', 'charted', true)).toBe('Survey depth (NOAA/CHS, 1990s) — not a nautical chart');
  });

  it('finds survey tiles in view', () => {
    const lakeMichigan = {west: -87.5, south: 42.5, east: -86.5, north: 43.5};
    expect(surveyInView('chart', survey, 8, lakeMichigan)).toBe(true);
    expect(surveyInView('chart', survey, 5, lakeMichigan)).toBe(false);
    expect(surveyInView('street', survey, 8, lakeMichigan)).toBe(false);
    expect(surveyInView('chart', survey, 8, {west: -70, south: 40, east: -69, north: 41})).toBe(false);
    expect(surveyInView('relief', survey, 6, {west: -179, south: -80, east: 179, north: 80})).toBe(true);
  });

  it('writes the attribution line', () => {
    const cases: [Partial<typeof DEFAULT_MAP_PREFS>, boolean, string][] = [
      [{view: 'chart'}, true, '© OpenStreetMap · OpenFreeMap · NOAA — not for navigation'],
      [{view: 'street'}, false, '© OpenStreetMap · OpenSeaMap'],
      [{view: 'satellite', seamarks: false, ienc: true}, true, 'USGS/USDA imagery · USACE IENC — not for navigation'],
      [{view: 'hybrid'}, false, 'USGS/USDA imagery · © OpenStreetMap · NOAA — not for navigation'],
      [{view: 'relief', seamarks: false}, false, '© OpenStreetMap · NOAA NCEI'],
    ];
    for (const [prefs, street, line] of cases)
      expect(attributionLine({...DEFAULT_MAP_PREFS, ...prefs}, street)).toBe(line);
  });
});
