// The one map of the front end, drawn with MapLibre GL: the chosen view of charts, photos and
// street maps with its overlays, the vessel's position with its mark, watch rings, a track, a
// route and its preview, markers, a fit to a box and the caller's zoom, and at every moment what
// the water colour in view means. Where the device cannot draw WebGL maps it says so and
// everything else goes on. Its roles live beside it: the set-up and lifetime (map_lifetime.ts),
// the style and its sources (map_style_state.ts), the camera (map_camera.ts), the marks (map_marks.ts), the
// caller's overlay (CameraOverlay.tsx) and the layers control (LayersControl.tsx).

import 'maplibre-gl/dist/maplibre-gl.css';
import './mini_map.css';

import {type ReactNode, useRef, useState} from 'react';

import {useOnline} from '../../base/use_online';
import {useStored} from '../../base/use_stored';
import {CameraOverlay, type MapView} from './CameraOverlay';
import {attributionLine, coverageChip, hereLine} from './chart_coverage';
import {LayersControl} from './LayersControl';
import {type FitBox, MIN_ZOOM, useMapCamera} from './map_camera';
import type {MapMark, MapPoint, MapRing} from './map_geometry';
import {useMapLifetime} from './map_lifetime';
import {type MapMarker, useMapMarkers} from './map_marks';
import {MAP_VIEW_KEY, migrateMapPrefs, parseMapPrefs} from './map_prefs';
import {useMapSources, useMapStyle, useStyleChanges} from './map_style_state';

export type {MapView} from './CameraOverlay';
export type {MapMarker} from './map_marks';

export const MAP_UNAVAILABLE = 'This device can’t display the map. Everything else still works.';
export const CENTER_ON_VESSEL = 'Center on vessel';
export const ZOOM_IN = 'Zoom in';
export const ZOOM_OUT = 'Zoom out';
export const TILES_OFFLINE = 'Map tiles unavailable offline';
export const TILES_REFUSED =
  'Map tiles could not be loaded — the map server is not answering. The marks are still drawn.';

/** Why the base tiles are missing: this device offline, else the tile server failing. */
export const tilesMissingText = (online: boolean) => (online ? TILES_REFUSED : TILES_OFFLINE);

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
  fitTo?: FitBox | null;
  fitPadding?: number;
  maxZoom?: number;
  /** A route, drawn dashed; and a preview of another, fainter. */
  route?: readonly MapPoint[];
  routePreview?: readonly MapPoint[];
  /** Stretches marked under the route. */
  marks?: readonly MapMark[];
  children?: ReactNode | ((view: MapView) => ReactNode);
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
  const styleNow = useMapStyle(prefs, sources, {track, trackColor, route, routePreview, rings, marks});
  const container = useRef<HTMLDivElement | null>(null);
  const life = useMapLifetime(container, styleNow, {lat, lon, zoom, maxZoom, onZoom});
  const online = useOnline();
  const {map, state, dragged, coverage} = life;
  const ready = state === 'ready';
  useMapCamera(map, container, life.vesselMark, ready, {
    lat,
    lon,
    zoom,
    maxZoom,
    showVessel,
    dragged,
    fitTo,
    fitPadding,
  });
  useStyleChanges(map, life.applied, styleNow, ready);
  useMapMarkers(map, life.markerMarks, ready, markers);

  const chip = coverageChip(prefs.view, coverage.state, coverage.survey);
  const frameClass = fill ? 'mini-map mini-map-fill' : 'mini-map';
  if (state === 'unavailable') {
    return (
      <div className={`${frameClass} mini-map-unavailable`} style={fill ? undefined : {aspectRatio: aspect}}>
        <p>{MAP_UNAVAILABLE}</p>
      </div>
    );
  }
  const current = ready ? map.current : null;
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
            life.setDragged(false);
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
      {life.offline && <p className="mini-map-offline">{tilesMissingText(online)}</p>}
      <div className="mini-map-attribution">{attributionLine(prefs, sources.street !== null)}</div>
      {typeof children === 'function' ? current && <CameraOverlay map={current} render={children} /> : children}
    </div>
  );
}
