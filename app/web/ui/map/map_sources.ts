// Where the map gets what it cannot fetch itself (the map sits below the cloud layer): the
// prepared chart's and survey's metadata and the street styles, provided once at start-up. Each
// is asked once per app run; without a provider, or when one fails, the map draws its fall-backs.

import type {StyleSpecification} from 'maplibre-gl';

import type {ChartMeta, SurveyMeta} from './map_style';

export type MapTheme = 'light' | 'dark';

export interface MapSourceProvider {
  chartMeta(): Promise<ChartMeta | null>;
  surveyMeta(): Promise<SurveyMeta | null>;
  streetStyle(theme: MapTheme): Promise<StyleSpecification | null>;
}

let provider: MapSourceProvider | null = null;
let chart: Promise<ChartMeta | null> | null = null;
let survey: Promise<SurveyMeta | null> | null = null;
const streets = new Map<MapTheme, Promise<StyleSpecification | null>>();

/** Sets the provider; answers the function that takes it away again (and forgets its answers). */
export function provideMapSources(next: MapSourceProvider): () => void {
  provider = next;
  forget();
  return () => {
    if (provider === next) {
      provider = null;
      forget();
    }
  };
}

function forget(): void {
  chart = null;
  survey = null;
  streets.clear();
}

const settle = <T>(ask: (() => Promise<T | null>) | undefined): Promise<T | null> =>
  ask ? ask().catch(() => null) : Promise.resolve(null);

export function chartMetaOnce(): Promise<ChartMeta | null> {
  chart ??= settle(provider ? () => (provider as MapSourceProvider).chartMeta() : undefined);
  return chart;
}

export function surveyMetaOnce(): Promise<SurveyMeta | null> {
  survey ??= settle(provider ? () => (provider as MapSourceProvider).surveyMeta() : undefined);
  return survey;
}

export function streetStyleOnce(theme: MapTheme): Promise<StyleSpecification | null> {
  let style = streets.get(theme);
  if (!style) {
    style = settle(provider ? () => (provider as MapSourceProvider).streetStyle(theme) : undefined);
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
