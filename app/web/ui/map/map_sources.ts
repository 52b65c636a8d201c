// Where the map gets what it cannot fetch itself (the map sits below the cloud layer): the
// prepared chart's and survey's metadata and the street styles, provided once at start-up. Each
// is asked once per app run; when one fails the map draws its fall-backs, and used before
// start-up provided them they throw.

import type {StyleSpecification} from 'maplibre-gl';

import {seam} from '../../base/seam';

import type {ChartMeta, SurveyMeta} from './style_sources';

export type MapTheme = 'light' | 'dark';

export interface MapSourceProvider {
  chartMeta(): Promise<ChartMeta | null>;
  surveyMeta(): Promise<SurveyMeta | null>;
  streetStyle(theme: MapTheme): Promise<StyleSpecification | null>;
}

const sources = seam<MapSourceProvider>('the map sources', {chartMeta: true, surveyMeta: true, streetStyle: true});
let chart: Promise<ChartMeta | null> | null = null;
let survey: Promise<SurveyMeta | null> | null = null;
const streets = new Map<MapTheme, Promise<StyleSpecification | null>>();

/** Sets the provider; answers the function that takes it away again (and forgets its answers). */
export function provideMapSources(next: MapSourceProvider): () => void {
  const undo = sources.provide(next);
  forget();
  return () => {
    undo();
    forget();
  };
}

function forget(): void {
  chart = null;
  survey = null;
  streets.clear();
}

// A provider's failure is a fall-back; a missing provider is not, and throws here.
const settle = <T>(ask: () => Promise<T | null>): Promise<T | null> => ask().catch(() => null);

export function chartMetaOnce(): Promise<ChartMeta | null> {
  const {chartMeta} = sources.get();
  chart ??= settle(() => chartMeta());
  return chart;
}

export function surveyMetaOnce(): Promise<SurveyMeta | null> {
  const {surveyMeta} = sources.get();
  survey ??= settle(() => surveyMeta());
  return survey;
}

export function streetStyleOnce(theme: MapTheme): Promise<StyleSpecification | null> {
  const {streetStyle} = sources.get();
  let style = streets.get(theme);
  if (!style) {
    style = settle(() => streetStyle(theme));
    streets.set(theme, style);
  }
  return style;
}

/** The theme: the document's colour scheme when it names exactly one of light and dark, else the system's. */
export function currentMapTheme(): MapTheme {
  const scheme = getComputedStyle(document.documentElement).colorScheme.split(/\s+/).filter(Boolean);
  const named = scheme.filter((word) => word === 'light' || word === 'dark');
  if (named.length === 1) return named[0] as MapTheme;
  return window.matchMedia?.('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}
