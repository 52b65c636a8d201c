// The one map of the front end, drawn with MapLibre GL: the vessel's position with its mark, watch
// rings, a track, markers, a fit to a box and the caller's zoom. Where the device cannot draw
// WebGL maps it says so and everything else goes on.

import 'maplibre-gl/dist/maplibre-gl.css';
import './mini_map.css';

import type {GeoJSONSource, Map as MapLibreMap, Marker, StyleSpecification} from 'maplibre-gl';
import {type ReactNode, useEffect, useRef, useState} from 'react';

import {config} from '../../base/config';
import {fitPaddingFor, type MapPoint, type MapRing, ringOutline, thinTrack} from './map_geometry';

export const MAP_UNAVAILABLE = 'This device can’t display the map. Everything else still works.';
export const CENTER_ON_VESSEL = 'Center on vessel';
export const ZOOM_IN = 'Zoom in';
export const ZOOM_OUT = 'Zoom out';
export const TILES_OFFLINE = 'Map tiles unavailable offline';
/** Tile errors of the base layer before the map says it cannot get its tiles. */
export const TILE_ERROR_LIMIT = 6;
export const MIN_ZOOM = 4;
const ATTRIBUTION = '© OpenStreetMap';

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

function baseStyle(): StyleSpecification {
  return {
    version: 8,
    sources: {
      'osm-raster': {
        type: 'raster',
        tiles: [`${config.osmTileHost}/{z}/{x}/{y}.png`],
        tileSize: 256,
        maxzoom: 19,
        attribution: ATTRIBUTION,
      },
      track: {type: 'geojson', data: {type: 'FeatureCollection', features: []}},
      rings: {type: 'geojson', data: {type: 'FeatureCollection', features: []}},
    },
    layers: [
      {id: 'base-osm-raster', type: 'raster', source: 'osm-raster'},
      {
        id: 'track-casing',
        type: 'line',
        source: 'track',
        paint: {'line-color': 'rgba(4,8,20,0.75)', 'line-width': 5},
      },
      {id: 'track', type: 'line', source: 'track', paint: {'line-color': ['get', 'color'], 'line-width': 2.5}},
      {id: 'rings', type: 'line', source: 'rings', paint: {'line-color': ['get', 'color'], 'line-width': 2}},
    ],
  };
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
  children,
}: MiniMapProps) {
  const container = useRef<HTMLDivElement | null>(null);
  const map = useRef<MapLibreMap | null>(null);
  const [state, setState] = useState<'starting' | 'ready' | 'unavailable'>(() =>
    canDrawMaps() ? 'starting' : 'unavailable',
  );
  const [dragged, setDragged] = useState(false);
  const [offline, setOffline] = useState(false);
  const [, setMoves] = useState(0);
  const vesselMark = useRef<Marker | null>(null);
  const markerMarks = useRef(new Map<string, Marker>());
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
          style: baseStyle(),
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
        made.on('move', () => setMoves((n) => n + 1));
        made.on('moveend', () => {
          const {onZoom: report, maxZoom: max, zoom: current} = latest.current;
          const rounded = Math.min(max, Math.max(MIN_ZOOM, Math.round(fromLibrary(made?.getZoom() ?? 0))));
          if (report && rounded !== current) report(rounded);
        });
        made.on('load', () => {
          if (!gone) setState('ready');
        });
        // Many failed base tiles in a row: most likely no network; any tile that loads clears it.
        let tileErrors = 0;
        made.on('error', (event: {sourceId?: string}) => {
          if (event.sourceId !== 'osm-raster') return;
          tileErrors += 1;
          if (tileErrors > TILE_ERROR_LIMIT && !gone) setOffline(true);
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

  useEffect(() => {
    if (state !== 'ready') return;
    (map.current?.getSource('track') as GeoJSONSource | undefined)?.setData(trackData(track, trackColor));
  }, [track, trackColor, state]);

  useEffect(() => {
    if (state !== 'ready') return;
    (map.current?.getSource('rings') as GeoJSONSource | undefined)?.setData(ringData(rings));
  }, [rings, state]);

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

  const frameClass = fill ? 'mini-map mini-map-fill' : 'mini-map';
  if (state === 'unavailable') {
    return (
      <div className={`${frameClass} mini-map-unavailable`} style={fill ? undefined : {aspectRatio: aspect}}>
        <p>{MAP_UNAVAILABLE}</p>
      </div>
    );
  }
  const current = map.current;
  const view: MapView | null =
    current && state === 'ready'
      ? {
          lat: current.getCenter().lat,
          lon: current.getCenter().lng,
          zoom: fromLibrary(current.getZoom()),
          widthPx: current.getCanvas().clientWidth,
          heightPx: current.getCanvas().clientHeight,
          project: (pointLat, pointLon) => {
            const {x, y} = current.project([pointLon, pointLat]);
            return {x, y};
          },
          unproject: (x, y) => {
            const {lat: pointLat, lng} = current.unproject([x, y]);
            return {lat: pointLat, lon: lng};
          },
        }
      : null;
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
      {offline && <p className="mini-map-offline">{TILES_OFFLINE}</p>}
      <div className="mini-map-attribution">{ATTRIBUTION}</div>
      {view && (typeof children === 'function' ? children(view) : children)}
      {!view && typeof children !== 'function' && children}
    </div>
  );
}
