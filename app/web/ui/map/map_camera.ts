// The map's camera as the component drives it: its zoom one level above the library's, the centre
// on the vessel (with its mark) unless someone moved the map, the caller's zoom, the fit to a box,
// and the canvas following its container while an unmoved map keeps its fit.

import type {Map as MapLibreMap, Marker} from 'maplibre-gl';
import {type RefObject, useEffect, useRef} from 'react';

import {fitPaddingFor} from './map_geometry';

export const MIN_ZOOM = 4;

// The library drives its zoom one level below the component's.
export const toLibrary = (zoom: number) => zoom - 1;
export const fromLibrary = (zoom: number) => zoom + 1;

/** [[west, south], [east, north]]. */
export type FitBox = [[number, number], [number, number]];

export interface CameraAim {
  lat: number;
  lon: number;
  zoom: number;
  maxZoom: number;
  showVessel: boolean;
  /** Someone moved the map: it no longer follows the vessel or keeps its fit. */
  dragged: boolean;
  fitTo: FitBox | null;
  fitPadding: number;
}

export function useMapCamera(
  map: RefObject<MapLibreMap | null>,
  container: RefObject<HTMLDivElement | null>,
  vesselMark: RefObject<Marker | null>,
  ready: boolean,
  {lat, lon, zoom, maxZoom, showVessel, dragged, fitTo, fitPadding}: CameraAim,
): void {
  // The position: the vessel's mark, and the centre unless the user moved the map.
  useEffect(() => {
    const current = map.current;
    if (!current || !ready) return;
    if (showVessel) vesselMark.current?.setLngLat([lon, lat]).addTo(current);
    else vesselMark.current?.remove();
    if (!dragged && !fitTo) current.easeTo({center: [lon, lat], duration: 400});
  }, [map, vesselMark, lat, lon, showVessel, dragged, fitTo, ready]);

  useEffect(() => {
    const current = map.current;
    if (!current || !ready) return;
    if (Math.round(fromLibrary(current.getZoom())) !== zoom) current.easeTo({zoom: toLibrary(zoom), duration: 250});
  }, [map, zoom, ready]);

  const fitKey = fitTo ? fitTo.flat().join(',') : '';
  // biome-ignore lint/correctness/useExhaustiveDependencies: a new box is what moves the camera
  useEffect(() => {
    const current = map.current;
    if (!current || !ready || !fitTo) return;
    const canvas = current.getCanvas();
    current.fitBounds(fitTo, {
      padding: fitPaddingFor(fitPadding, canvas.clientWidth, canvas.clientHeight),
      maxZoom: toLibrary(maxZoom),
      duration: 400,
    });
  }, [fitKey, ready]);

  // The canvas follows its container; an unmoved map keeps its fit.
  const fitRef = useRef({fitTo, fitPadding, maxZoom, dragged});
  fitRef.current = {fitTo, fitPadding, maxZoom, dragged};
  useEffect(() => {
    const current = map.current;
    const element = container.current;
    if (!current || !element || !ready || typeof ResizeObserver === 'undefined') return;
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
  }, [map, container, ready]);
}
