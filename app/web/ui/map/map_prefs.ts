// The map's view and overlays, one choice per device under "lt_map_view", with the one-time
// conversion of the three keys older versions kept instead.

import {emitSettingsUpdated} from '../../base/events';
import {type KeyValueStore, localStore} from '../../base/storage';

export type MapViewName = 'chart' | 'hybrid' | 'satellite' | 'street' | 'relief';

export interface MapPrefs {
  view: MapViewName;
  ienc: boolean;
  seamarks: boolean;
  /** Percent, 30…100. */
  reliefOpacity: number;
}

export const MAP_VIEW_KEY = 'lt_map_view';
export const OLD_BASE_KEY = 'lt_map_base';
export const OLD_OVERLAYS_KEY = 'lt_map_overlays';
export const OLD_NOAA_CHARTS_KEY = 'lt_map_noaa_charts';

export const MAP_VIEWS: readonly MapViewName[] = ['chart', 'hybrid', 'satellite', 'street', 'relief'];
export const DEFAULT_MAP_PREFS: MapPrefs = {view: 'hybrid', ienc: false, seamarks: true, reliefOpacity: 100};

export const isChartLike = (view: MapViewName) => view === 'chart' || view === 'hybrid';

export function clampReliefOpacity(value: number): number {
  return Math.min(100, Math.max(30, Math.round(value)));
}

/** The stored choice; each unknown or ill-typed member takes its default. */
export function parseMapPrefs(text: string | null): MapPrefs {
  let value: unknown = null;
  try {
    value = text === null ? null : JSON.parse(text);
  } catch {
    value = null;
  }
  const stored =
    typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  return {
    view: MAP_VIEWS.includes(stored.view as MapViewName) ? (stored.view as MapViewName) : DEFAULT_MAP_PREFS.view,
    ienc: typeof stored.ienc === 'boolean' ? stored.ienc : DEFAULT_MAP_PREFS.ienc,
    seamarks: typeof stored.seamarks === 'boolean' ? stored.seamarks : DEFAULT_MAP_PREFS.seamarks,
    reliefOpacity:
      typeof stored.reliefOpacity === 'number' && Number.isFinite(stored.reliefOpacity)
        ? clampReliefOpacity(stored.reliefOpacity)
        : DEFAULT_MAP_PREFS.reliefOpacity,
  };
}

function oldOverlays(text: string | null): string[] {
  try {
    const value = text === null ? [] : (JSON.parse(text) as unknown);
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
  } catch {
    return [];
  }
}

/** Converts the older keys once, when the current one is absent; the older keys go either way. */
export function migrateMapPrefs(store: KeyValueStore = localStore): void {
  const base = store.text(OLD_BASE_KEY);
  const overlaysText = store.text(OLD_OVERLAYS_KEY);
  const charts = store.text(OLD_NOAA_CHARTS_KEY);
  if (base === null && overlaysText === null && charts === null) return;
  if (store.text(MAP_VIEW_KEY) === null) {
    const overlays = oldOverlays(overlaysText);
    const view: MapViewName =
      charts !== '0' ? 'chart' : overlays.includes('bathy') ? 'relief' : base === 'imagery' ? 'satellite' : 'street';
    store.setText(MAP_VIEW_KEY, JSON.stringify({...DEFAULT_MAP_PREFS, view, ienc: overlays.includes('ienc')}));
  }
  store.remove(OLD_BASE_KEY);
  store.remove(OLD_OVERLAYS_KEY);
  store.remove(OLD_NOAA_CHARTS_KEY);
}

export function saveMapPrefs(prefs: MapPrefs, store: KeyValueStore = localStore): void {
  store.setText(MAP_VIEW_KEY, JSON.stringify({...prefs, reliefOpacity: clampReliefOpacity(prefs.reliefOpacity)}));
  emitSettingsUpdated();
}
