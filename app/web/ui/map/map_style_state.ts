// The map's style as the component holds it: composed from the view chosen, the sources at hand (the
// metadata and the street style of the theme, each asked once per run) and what the caller draws,
// keyed by its text so that only a real change reaches the running map, and handed to it as a
// difference once its style has loaded.

import type {Map as MapLibreMap, StyleSpecification} from 'maplibre-gl';
import {type RefObject, useEffect, useMemo, useRef, useState} from 'react';

import {config} from '../../base/config';
import {lineData, type MapMark, type MapPoint, type MapRing, markFeatures, ringData, trackData} from './map_geometry';
import type {MapPrefs} from './map_prefs';
import {chartMetaOnce, currentMapTheme, type MapTheme, streetStyleOnce, surveyMetaOnce} from './map_sources';
import {composeStyle} from './map_style';
import type {ChartMeta, StyleInput, SurveyMeta} from './style_sources';

const HOSTS: StyleInput['hosts'] = {...config.mapHosts, osm: config.osmTileHost, cloudApi: config.cloudApiBase};

/** What a map draws its style from, each null until asked or when it could not be had. */
export interface MapSources {
  chart: ChartMeta | null;
  survey: SurveyMeta | null;
  street: StyleSpecification | null;
}

/** The metadata and street style, each asked once per run, the street style following the theme. */
export function useMapSources(): MapSources {
  const [theme, setTheme] = useState<MapTheme>(() => currentMapTheme());
  const [sources, setSources] = useState<MapSources>({chart: null, survey: null, street: null});
  useEffect(() => {
    const query = window.matchMedia?.('(prefers-color-scheme: dark)');
    if (!query) return;
    const follow = () => setTheme(currentMapTheme());
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  useEffect(() => {
    let gone = false;
    void Promise.all([chartMetaOnce(), surveyMetaOnce(), streetStyleOnce(theme)]).then(([chart, survey, street]) => {
      if (!gone) setSources({chart, survey, street});
    });
    return () => {
      gone = true;
    };
  }, [theme]);
  return sources;
}

/** What the caller draws in the style's own layers. */
export interface DrawnLines {
  track: readonly MapPoint[];
  trackColor: string;
  route: readonly MapPoint[];
  routePreview: readonly MapPoint[];
  rings: readonly MapRing[];
  marks: readonly MapMark[] | undefined;
}

/** The style of this render with its key, and what it was made from. */
export interface StyleNow {
  style: StyleSpecification;
  key: string;
  prefs: MapPrefs;
  sources: MapSources;
}

/** The style of the latest render, in a ref that the map's handlers read when they fire. */
export function useMapStyle(
  prefs: MapPrefs,
  sources: MapSources,
  {track, trackColor, route, routePreview, rings, marks}: DrawnLines,
): RefObject<StyleNow> {
  const style = useMemo(
    () =>
      composeStyle({
        prefs,
        hosts: HOSTS,
        ...sources,
        data: {
          track: trackData(track, trackColor),
          route: lineData(route),
          'route-preview': lineData(routePreview),
          rings: ringData(rings),
        },
        ...(marks ? {marks: markFeatures(marks)} : {}),
      }),
    [prefs, sources, track, trackColor, route, routePreview, rings, marks],
  );
  const key = useMemo(() => JSON.stringify(style), [style]);
  const now = useRef<StyleNow>({style, key, prefs, sources});
  now.current = {style, key, prefs, sources};
  return now;
}

/** Style changes go to the running map as a difference, once its style has loaded. */
export function useStyleChanges(
  map: RefObject<MapLibreMap | null>,
  applied: RefObject<string | null>,
  styleNow: RefObject<StyleNow>,
  ready: boolean,
): void {
  const styleKey = styleNow.current.key;
  useEffect(() => {
    const current = map.current;
    if (!current || !ready || applied.current === styleKey) return;
    const apply = () => {
      const {style: next, key} = styleNow.current;
      if (applied.current === key) return;
      applied.current = key;
      current.setStyle(next, {diff: true});
    };
    if (current.isStyleLoaded()) apply();
    else current.once('idle', apply);
  }, [map, applied, styleNow, styleKey, ready]);
}
