// The caller's overlay over the map, drawn from the camera as it sees it: redrawn on every camera
// frame (a pan, a zoom, a resize) on its own, while the map around it renders only when its own
// state or props change.

import type {Map as MapLibreMap} from 'maplibre-gl';
import {type ReactNode, useEffect, useState} from 'react';

import {fromLibrary} from './map_camera';

export interface MapView {
  lat: number;
  lon: number;
  zoom: number;
  widthPx: number;
  heightPx: number;
  project(lat: number, lon: number): {x: number; y: number};
  unproject(x: number, y: number): {lat: number; lon: number};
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

export function CameraOverlay({map, render}: {map: MapLibreMap; render: (view: MapView) => ReactNode}) {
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
