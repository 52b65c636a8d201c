// The one map of the front end, drawn with MapLibre GL: the chosen view of charts, photos and
// street maps with its overlays, the vessel's position with its mark, watch rings, a track, a
// route and its preview, markers, a fit to a box and the caller's zoom, and at every moment what
// the water colour in view means. Where the device cannot draw WebGL maps it says so and
// everything else goes on.

import 'maplibre-gl/dist/maplibre-gl.css';
import './mini_map.css';

import type {Map as MapLibreMap, Marker, StyleSpecification} from 'maplibre-gl';
import {type ReactNode, useEffect, useMemo, useRef, useState} from 'react';

import {config} from '../../base/config';
import {useStored} from '../../base/use_stored';
import {
  attributionLine,
  type CoverageState,
  coverageChip,
  coverageState,
  hereLine,
  samplePoints,
  surveyInView,
  VIEW_LABELS,
} from './chart_coverage';
import {
  fitPaddingFor,
  type MapMark,
  type MapPoint,
  type MapRing,
  markFeatures,
  ringOutline,
  thinTrack,
} from './map_geometry';
import {
  clampReliefOpacity,
  DEFAULT_MAP_PREFS,
  isChartLike,
  MAP_VIEW_KEY,
  MAP_VIEWS,
  type MapPrefs,
  migrateMapPrefs,
  parseMapPrefs,
  saveMapPrefs,
} from './map_prefs';
import {chartMetaOnce, currentMapTheme, type MapTheme, streetStyleOnce, surveyMetaOnce} from './map_sources';
import {type ChartMeta, composeStyle, HATCH_IMAGE, hatchPixels, type StyleInput, type SurveyMeta} from './map_style';

export const MAP_UNAVAILABLE = 'This device can’t display the map. Everything else still works.';
export const CENTER_ON_VESSEL = 'Center on vessel';
export const ZOOM_IN = 'Zoom in';
export const ZOOM_OUT = 'Zoom out';
export const TILES_OFFLINE = 'Map tiles unavailable offline';
/** Tile errors of the base layer before the map says it cannot get its tiles. */
export const TILE_ERROR_LIMIT = 6;
export const MIN_ZOOM = 4;
export const MAP_LAYERS = 'Map layers';
export const SEAMARKS_LABEL = 'Seamarks (OpenSeaMap)';
export const IENC_LABEL = 'Inland river charts (USACE)';
const CHART_LAYERS_SAMPLED = ['chart-depare', 'chart-lndare'];

export interface MapMarker extends MapPoint {
  id: string;
  color: string;
  label: string;
  glyph: string;
  onClick?: () => void;
}

export interface MapView {
  lat: number;
  lon: number;
  zoom: number;
  widthPx: number;
  heightPx: number;
  project(lat: number, lon: number): {x: number; y: number};
  unproject(x: number, y: number): {lat: number; lon: number};
}

export interface MiniMapProps {
  lat: number;
  lon: number;
  zoom: number;
  onZoom?: (zoom: number) => void;
  rings?: readonly MapRing[];
  track?: readonly MapPoint[];
  markers?: readonly MapMarker[];
  trackColor?: string;
  aspect?: string;
  fill?: boolean;
  showVessel?: boolean;
  /** [[west, south], [east, north]]. */
  fitTo?: [[number, number], [number, number]] | null;
  fitPadding?: number;
  maxZoom?: number;
  /** A route, drawn dashed; and a preview of another, fainter. */
  route?: readonly MapPoint[];
  routePreview?: readonly MapPoint[];
  /** Stretches marked under the route. */
  marks?: readonly MapMark[];
  children?: ReactNode | ((view: MapView) => ReactNode);
}

/** Whether this device can draw WebGL at all; the map library is not even loaded without it. */
export function canDrawMaps(): boolean {
  try {
    const canvas = document.createElement('canvas');
    return Boolean(canvas.getContext('webgl2') ?? canvas.getContext('webgl'));
  } catch {
    return false;
  }
}

// The library drives its zoom one level below the component's.
const toLibrary = (zoom: number) => zoom - 1;
const fromLibrary = (zoom: number) => zoom + 1;

const HOSTS: StyleInput['hosts'] = {...config.mapHosts, osm: config.osmTileHost, cloudApi: config.cloudApiBase};

const lineData = (points: readonly MapPoint[]): GeoJSON.FeatureCollection => ({
  type: 'FeatureCollection',
  features:
    points.length < 2
      ? []
      : [
          {
            type: 'Feature',
            properties: {},
            geometry: {type: 'LineString', coordinates: points.map(({lat, lon}) => [lon, lat])},
          },
        ],
});

/** The sources whose tiles make the base map of a view; their failures mean no network. */
const baseSources = (view: MapPrefs['view']) =>
  view === 'satellite' || view === 'hybrid' ? ['usgs-imagery'] : ['osm-raster', 'openmaptiles', 'ne2_shaded'];

interface Sources {
  chart: ChartMeta | null;
  survey: SurveyMeta | null;
  street: StyleSpecification | null;
}

/** The metadata and street style, each asked once per run, the street style following the theme. */
function useMapSources(): Sources {
  const [theme, setTheme] = useState<MapTheme>(() => currentMapTheme());
  const [sources, setSources] = useState<Sources>({chart: null, survey: null, street: null});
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

const trackData = (track: readonly MapPoint[], color: string): GeoJSON.FeatureCollection => ({
  type: 'FeatureCollection',
  features:
    track.length < 2
      ? []
      : [
          {
            type: 'Feature',
            properties: {color},
            geometry: {type: 'LineString', coordinates: thinTrack(track).map(({lat, lon}) => [lon, lat])},
          },
        ],
});

const ringData = (rings: readonly MapRing[]): GeoJSON.FeatureCollection => ({
  type: 'FeatureCollection',
  features: rings.map((ring) => ({
    type: 'Feature',
    properties: {color: ring.color},
    geometry: {type: 'LineString', coordinates: ringOutline(ring)},
  })),
});

function markElement(className: string, label?: string, glyph?: string, color?: string): HTMLElement {
  const element = document.createElement(label ? 'button' : 'div');
  element.className = className;
  if (label) {
    element.setAttribute('type', 'button');
    element.title = label;
    element.setAttribute('aria-label', label);
    element.textContent = glyph ?? '';
  }
  if (color) element.style.borderColor = color;
  return element;
}

export function MiniMap({
  lat,
  lon,
  zoom,
  onZoom,
  rings = [],
  track = [],
  markers = [],
  trackColor = '#38bdf8',
  aspect = '16 / 10',
  fill = false,
  showVessel = true,
  fitTo = null,
  fitPadding = 28,
  maxZoom = 17,
  route = [],
  routePreview = [],
  marks,
  children,
}: MiniMapProps) {
  useState(() => migrateMapPrefs());
  const prefs = useStored(MAP_VIEW_KEY, parseMapPrefs);
  const sources = useMapSources();
  const [panelOpen, setPanelOpen] = useState(false);
  const [coverage, setCoverage] = useState<{state: CoverageState; survey: boolean}>({state: 'pending', survey: false});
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
  const styleKey = useMemo(() => JSON.stringify(style), [style]);
  const styleNow = useRef({style, key: styleKey, prefs, sources});
  styleNow.current = {style, key: styleKey, prefs, sources};
  const container = useRef<HTMLDivElement | null>(null);
  const map = useRef<MapLibreMap | null>(null);
  const [state, setState] = useState<'starting' | 'ready' | 'unavailable'>(() =>
    canDrawMaps() ? 'starting' : 'unavailable',
  );
  const [dragged, setDragged] = useState(false);
  const [offline, setOffline] = useState(false);
  const vesselMark = useRef<Marker | null>(null);
  const markerMarks = useRef(new Map<string, Marker>());
  const applied = useRef<string | null>(null);
  const latest = useRef({onZoom, maxZoom, zoom});
  latest.current = {onZoom, maxZoom, zoom};

  // Made once; the props below move it.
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
        vesselMark.current = new library.Marker({element: markElement('mini-map-vessel')});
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

  // The position: the vessel's mark, and the centre unless the user moved the map.
  useEffect(() => {
    const current = map.current;
    if (!current || state !== 'ready') return;
    if (showVessel) vesselMark.current?.setLngLat([lon, lat]).addTo(current);
    else vesselMark.current?.remove();
    if (!dragged && !fitTo) current.easeTo({center: [lon, lat], duration: 400});
  }, [lat, lon, showVessel, dragged, fitTo, state]);

  useEffect(() => {
    const current = map.current;
    if (!current || state !== 'ready') return;
    if (Math.round(fromLibrary(current.getZoom())) !== zoom) current.easeTo({zoom: toLibrary(zoom), duration: 250});
  }, [zoom, state]);

  const fitKey = fitTo ? fitTo.flat().join(',') : '';
  // biome-ignore lint/correctness/useExhaustiveDependencies: a new box is what moves the camera
  useEffect(() => {
    const current = map.current;
    if (!current || state !== 'ready' || !fitTo) return;
    const canvas = current.getCanvas();
    current.fitBounds(fitTo, {
      padding: fitPaddingFor(fitPadding, canvas.clientWidth, canvas.clientHeight),
      maxZoom: toLibrary(maxZoom),
      duration: 400,
    });
  }, [fitKey, state]);

  // The canvas follows its container; an unmoved map keeps its fit.
  const fitRef = useRef({fitTo, fitPadding, maxZoom, dragged});
  fitRef.current = {fitTo, fitPadding, maxZoom, dragged};
  useEffect(() => {
    const current = map.current;
    const element = container.current;
    if (!current || !element || state !== 'ready' || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      current.resize();
      const fit = fitRef.current;
      if (!fit.fitTo || fit.dragged) return;
      const canvas = current.getCanvas();
      current.fitBounds(fit.fitTo, {
        padding: fitPaddingFor(fit.fitPadding, canvas.clientWidth, canvas.clientHeight),
        maxZoom: toLibrary(fit.maxZoom),
        duration: 0,
      });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [state]);

  // Style changes go to the running map as a difference, once its style has loaded.
  useEffect(() => {
    const current = map.current;
    if (!current || state !== 'ready' || applied.current === styleKey) return;
    const apply = () => {
      const {style: next, key} = styleNow.current;
      if (applied.current === key) return;
      applied.current = key;
      current.setStyle(next, {diff: true});
    };
    if (current.isStyleLoaded()) apply();
    else current.once('idle', apply);
  }, [styleKey, state]);

  // Another view: what the water means is not known until the map has drawn it.
  // biome-ignore lint/correctness/useExhaustiveDependencies: only a change of view resets it
  useEffect(() => {
    setCoverage({state: 'pending', survey: false});
  }, [prefs.view]);

  useEffect(() => {
    const current = map.current;
    if (!current || state !== 'ready') return;
    let cancelled = false;
    void import('maplibre-gl').then((library) => {
      if (cancelled) return;
      const marks = markerMarks.current;
      const wanted = new Set(markers.map((marker) => marker.id));
      for (const [id, mark] of marks) {
        if (!wanted.has(id)) {
          mark.remove();
          marks.delete(id);
        }
      }
      for (const marker of markers) {
        let mark = marks.get(marker.id);
        if (!mark) {
          const element = markElement('mini-map-marker', marker.label, marker.glyph, marker.color);
          if (marker.onClick) element.addEventListener('click', marker.onClick);
          mark = new library.Marker({element});
          marks.set(marker.id, mark);
        }
        mark.setLngLat([marker.lon, marker.lat]).addTo(current);
      }
    });
    return () => {
      cancelled = true;
    };
  }, [markers, state]);

  const chip = coverageChip(prefs.view, coverage.state, coverage.survey);
  const frameClass = fill ? 'mini-map mini-map-fill' : 'mini-map';
  if (state === 'unavailable') {
    return (
      <div className={`${frameClass} mini-map-unavailable`} style={fill ? undefined : {aspectRatio: aspect}}>
        <p>{MAP_UNAVAILABLE}</p>
      </div>
    );
  }
  const current = state === 'ready' ? map.current : null;
  return (
    <div className={frameClass} style={fill ? undefined : {aspectRatio: aspect}} data-state={state}>
      <div ref={container} className="mini-map-canvas" />
      {onZoom && (
        <div className="mini-map-zoom">
          <button type="button" aria-label={ZOOM_IN} disabled={zoom >= maxZoom} onClick={() => onZoom(zoom + 1)}>
            +
          </button>
          <button type="button" aria-label={ZOOM_OUT} disabled={zoom <= MIN_ZOOM} onClick={() => onZoom(zoom - 1)}>
            −
          </button>
        </div>
      )}
      {dragged && (
        <button
          type="button"
          className="mini-map-center"
          aria-label={CENTER_ON_VESSEL}
          title={CENTER_ON_VESSEL}
          onClick={() => {
            setDragged(false);
            map.current?.easeTo({center: [lon, lat], duration: 400});
          }}
        >
          ⌖
        </button>
      )}
      <LayersControl
        prefs={prefs}
        open={panelOpen}
        onOpen={setPanelOpen}
        here={hereLine(prefs.view, coverage.state, coverage.survey)}
      />
      {chip && <p className="mini-map-chip">{chip}</p>}
      {offline && <p className="mini-map-offline">{TILES_OFFLINE}</p>}
      <div className="mini-map-attribution">{attributionLine(prefs, sources.street !== null)}</div>
      {typeof children === 'function' ? current && <CameraOverlay map={current} render={children} /> : children}
    </div>
  );
}

/** The camera as the overlays see it. */
function viewOf(map: MapLibreMap): MapView {
  const center = map.getCenter();
  return {
    lat: center.lat,
    lon: center.lng,
    zoom: fromLibrary(map.getZoom()),
    widthPx: map.getCanvas().clientWidth,
    heightPx: map.getCanvas().clientHeight,
    project: (pointLat, pointLon) => {
      const {x, y} = map.project([pointLon, pointLat]);
      return {x, y};
    },
    unproject: (x, y) => {
      const {lat: pointLat, lng} = map.unproject([x, y]);
      return {lat: pointLat, lon: lng};
    },
  };
}

/**
 * The caller's overlay, drawn again on every camera frame (a pan, a zoom, a resize) on its own: the
 * map around it renders only when its own state or props change.
 */
function CameraOverlay({map, render}: {map: MapLibreMap; render: (view: MapView) => ReactNode}) {
  const [, setFrame] = useState(0);
  useEffect(() => {
    const moved = () => setFrame((n) => n + 1);
    map.on('move', moved);
    map.on('resize', moved);
    return () => {
      map.off('move', moved);
      map.off('resize', moved);
    };
  }, [map]);
  return render(viewOf(map));
}

function LayersControl({
  prefs,
  open,
  onOpen,
  here,
}: {
  prefs: MapPrefs;
  open: boolean;
  onOpen: (open: boolean) => void;
  here: string;
}) {
  const changed = prefs.view !== DEFAULT_MAP_PREFS.view || prefs.ienc !== DEFAULT_MAP_PREFS.ienc;
  const save = (change: Partial<MapPrefs>) => saveMapPrefs({...prefs, ...change});
  const chartLike = isChartLike(prefs.view);
  return (
    <>
      <button
        type="button"
        className={open || changed ? 'mini-map-layers-button mini-map-layers-on' : 'mini-map-layers-button'}
        aria-label={MAP_LAYERS}
        aria-expanded={open}
        title={MAP_LAYERS}
        onClick={() => onOpen(!open)}
      >
        <span aria-hidden="true">⚙</span>
        <span aria-hidden="true">MAP</span>
      </button>
      {open && (
        <section className="mini-map-layers" aria-label={MAP_LAYERS}>
          <fieldset>
            <legend>SHOW</legend>
            {MAP_VIEWS.map((view) => (
              <label key={view}>
                <input type="radio" name="mini-map-view" checked={prefs.view === view} onChange={() => save({view})} />
                {VIEW_LABELS[view]}
              </label>
            ))}
          </fieldset>
          <p className="mini-map-here" aria-live="polite">
            {here}
          </p>
          {prefs.view === 'relief' && (
            <label>
              Relief
              <input
                type="range"
                min={30}
                max={100}
                step={5}
                value={prefs.reliefOpacity}
                onChange={(event) => save({reliefOpacity: clampReliefOpacity(Number(event.target.value))})}
              />
              <span>{`${prefs.reliefOpacity}%`}</span>
            </label>
          )}
          <fieldset>
            <legend>ADD ON TOP</legend>
            <label>
              <input
                type="checkbox"
                disabled={chartLike}
                checked={!chartLike && prefs.seamarks}
                onChange={(event) => save({seamarks: event.target.checked})}
              />
              {SEAMARKS_LABEL}
              <small>{chartLike ? 'Already drawn by the chart' : 'Buoys and lights, crowd-mapped'}</small>
            </label>
            <label>
              <input type="checkbox" checked={prefs.ienc} onChange={(event) => save({ienc: event.target.checked})} />
              {IENC_LABEL}
              <small>Shown for reference. The planner does not check depths against it.</small>
            </label>
          </fieldset>
        </section>
      )}
    </>
  );
}
