// The map's set-up and lifetime: the library loaded only once a map is wanted, the map made where
// the props first put it, and what its events tell the component: ready (or unavailable), moved by
// hand, its zoom, tiles that cannot be had, and what the water colour in view means.

import type {Map as MapLibreMap, Marker} from 'maplibre-gl';
import {type RefObject, useEffect, useRef, useState} from 'react';

import {type CoverageState, coverageState, samplePoints, surveyInView} from './chart_coverage';
import {HATCH_IMAGE, hatchPixels} from './chart_layers';
import {fromLibrary, MIN_ZOOM, toLibrary} from './map_camera';
import {vesselMarkElement} from './map_marks';
import {isChartLike, type MapPrefs} from './map_prefs';
import type {StyleNow} from './map_style_state';

/** Tile errors of the base layer before the map says it cannot get its tiles. */
export const TILE_ERROR_LIMIT = 6;
const CHART_LAYERS_SAMPLED = ['chart-depare', 'chart-lndare'];

/** The sources whose tiles make the base map of a view; their failures mean no network. */
const baseSources = (view: MapPrefs['view']) =>
  view === 'satellite' || view === 'hybrid' ? ['usgs-imagery'] : ['osm-raster', 'openmaptiles', 'ne2_shaded'];

/** Whether this device can draw WebGL at all; the map library is not even loaded without it. */
export function canDrawMaps(): boolean {
  try {
    const canvas = document.createElement('canvas');
    return Boolean(canvas.getContext('webgl2') ?? canvas.getContext('webgl'));
  } catch {
    return false;
  }
}

export type MapState = 'starting' | 'ready' | 'unavailable';

export interface Coverage {
  state: CoverageState;
  survey: boolean;
}

/** Where the map opens, and who hears of the zoom a person settles on. */
export interface MapStart {
  lat: number;
  lon: number;
  zoom: number;
  maxZoom: number;
  onZoom: ((zoom: number) => void) | undefined;
}

export interface MapLife {
  map: RefObject<MapLibreMap | null>;
  state: MapState;
  dragged: boolean;
  setDragged(dragged: boolean): void;
  offline: boolean;
  coverage: Coverage;
  /** The key of the style the running map has. */
  applied: RefObject<string | null>;
  vesselMark: RefObject<Marker | null>;
  markerMarks: RefObject<Map<string, Marker>>;
}

export function useMapLifetime(
  container: RefObject<HTMLDivElement | null>,
  styleNow: RefObject<StyleNow>,
  {lat, lon, zoom, maxZoom, onZoom}: MapStart,
): MapLife {
  const map = useRef<MapLibreMap | null>(null);
  const [state, setState] = useState<MapState>(() => (canDrawMaps() ? 'starting' : 'unavailable'));
  const [dragged, setDragged] = useState(false);
  const [offline, setOffline] = useState(false);
  const [coverage, setCoverage] = useState<Coverage>({state: 'pending', survey: false});
  const vesselMark = useRef<Marker | null>(null);
  const markerMarks = useRef(new Map<string, Marker>());
  const applied = useRef<string | null>(null);
  const latest = useRef({onZoom, maxZoom, zoom});
  latest.current = {onZoom, maxZoom, zoom};

  // Made once; the props move it afterwards.
  // biome-ignore lint/correctness/useExhaustiveDependencies: the map opens where the props first put it
  useEffect(() => {
    if (state === 'unavailable' || !container.current) return;
    let gone = false;
    let made: MapLibreMap | null = null;
    const unavailable = (error: unknown) => {
      console.error('MiniMap: map unavailable', error);
      if (!gone) setState('unavailable');
    };
    import('maplibre-gl')
      .then((library) => {
        if (gone || !container.current) return;
        made = new library.Map({
          container: container.current,
          style: styleNow.current.style,
          center: [lon, lat],
          zoom: toLibrary(Math.max(MIN_ZOOM, zoom)),
          minZoom: toLibrary(MIN_ZOOM),
          maxZoom: toLibrary(maxZoom),
          dragRotate: false,
          touchPitch: false,
          attributionControl: false,
        });
        made.touchZoomRotate.disableRotation();
        made.on('dragstart', () => setDragged(true));
        made.on('moveend', () => {
          const {onZoom: report, maxZoom: max, zoom: current} = latest.current;
          const rounded = Math.min(max, Math.max(MIN_ZOOM, Math.round(fromLibrary(made?.getZoom() ?? 0))));
          if (report && rounded !== current) report(rounded);
        });
        made.on('load', () => {
          if (!gone) setState('ready');
        });
        // Offline the full load may never come: once the style is in and the base tiles keep
        // failing, the marks, the fit and the caller's overlay are drawn all the same.
        let styleIn = false;
        made.on('style.load', () => {
          styleIn = true;
        });
        applied.current = styleNow.current.key;
        // The hatch goes again with every style load, and whenever the style asks for it.
        const addHatch = () => {
          if (made && !made.hasImage(HATCH_IMAGE)) made.addImage(HATCH_IMAGE, hatchPixels(), {pixelRatio: 2});
        };
        made.on('style.load', addHatch);
        made.on('styleimagemissing', (event: {id: string}) => {
          if (event.id === HATCH_IMAGE) addHatch();
        });
        // Many failed base tiles in a row: most likely no network; any tile that loads clears it.
        let tileErrors = 0;
        let chartErrored = false;
        made.on('error', (event: {sourceId?: string}) => {
          // A refused tile (any status but 404) draws no frame: when it is the last to settle, the
          // map would never reach its load or idle. Another frame lets it see it has settled.
          if (event.sourceId) made?.triggerRepaint();
          if (event.sourceId === 'chart') chartErrored = true;
          if (!event.sourceId || !baseSources(styleNow.current.prefs.view).includes(event.sourceId)) return;
          tileErrors += 1;
          if (tileErrors > TILE_ERROR_LIMIT && !gone) {
            setOffline(true);
            if (styleIn) setState('ready');
          }
        });
        made.on('idle', () => {
          if (!made || gone) return;
          const {prefs: now, sources: have} = styleNow.current;
          const componentZoom = fromLibrary(made.getZoom());
          const bounds = made.getBounds();
          const survey = surveyInView(now.view, have.survey, componentZoom, {
            west: bounds.getWest(),
            south: bounds.getSouth(),
            east: bounds.getEast(),
            north: bounds.getNorth(),
          });
          let chartedPoints = 0;
          if (isChartLike(now.view) && have.chart && componentZoom >= 5) {
            const canvas = made.getCanvas();
            const layers = CHART_LAYERS_SAMPLED.filter((id) => made?.getLayer(id));
            for (const point of samplePoints(canvas.clientWidth, canvas.clientHeight)) {
              if (made.queryRenderedFeatures([point.x, point.y], {layers}).length > 0) chartedPoints += 1;
            }
          }
          const state = isChartLike(now.view)
            ? coverageState({
                view: now.view,
                zoom: componentZoom,
                hasVectorChart: have.chart !== null,
                chartedPoints,
                chartErrored,
              })
            : 'pending';
          chartErrored = false;
          setCoverage((before) => (before.state === state && before.survey === survey ? before : {state, survey}));
        });
        made.on('sourcedata', (event: {sourceId?: string; isSourceLoaded?: boolean; tile?: unknown}) => {
          if (event.tile && event.sourceId !== 'seamarks' && event.isSourceLoaded) {
            tileErrors = 0;
            if (!gone) setOffline(false);
          }
        });
        map.current = made;
        vesselMark.current = new library.Marker({element: vesselMarkElement()});
        for (const [id, marker] of markerMarks.current) {
          marker.remove();
          markerMarks.current.delete(id);
        }
      })
      .catch(unavailable);
    return () => {
      gone = true;
      made?.remove();
      map.current = null;
    };
  }, [state === 'unavailable']);

  // Another view: what the water means is not known until the map has drawn it.
  const view = styleNow.current.prefs.view;
  // biome-ignore lint/correctness/useExhaustiveDependencies: only a change of view resets it
  useEffect(() => {
    setCoverage({state: 'pending', survey: false});
  }, [view]);

  return {map, state, dragged, setDragged, offline, coverage, applied, vesselMark, markerMarks};
}
