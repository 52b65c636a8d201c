// The marks the map places over itself as elements: the vessel's, and the caller's markers, each a
// button with its label and glyph, kept in step with the list the caller gives.

import type {Map as MapLibreMap, Marker} from 'maplibre-gl';
import {type RefObject, useEffect} from 'react';

import type {MapPoint} from './map_geometry';

export interface MapMarker extends MapPoint {
  id: string;
  color: string;
  label: string;
  glyph: string;
  onClick?: () => void;
}

/** A mark's element: a button when it has a label, else a plain box. */
/** The vessel's own mark: a dot with the theme's ring that grows from it and fades, over and over. */
export function vesselMarkElement(): HTMLElement {
  const element = markElement('mini-map-vessel');
  const ring = document.createElement('span');
  ring.className = 'marker-ping';
  element.append(ring);
  return element;
}

export function markElement(className: string, label?: string, glyph?: string, color?: string): HTMLElement {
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

/** Places the markers on the map, moving the ones it has and removing the ones no longer given. */
export function useMapMarkers(
  map: RefObject<MapLibreMap | null>,
  marks: RefObject<Map<string, Marker>>,
  ready: boolean,
  markers: readonly MapMarker[],
): void {
  useEffect(() => {
    const current = map.current;
    if (!current || !ready) return;
    let cancelled = false;
    void import('maplibre-gl').then((library) => {
      if (cancelled) return;
      const placed = marks.current;
      const wanted = new Set(markers.map((marker) => marker.id));
      for (const [id, mark] of placed) {
        if (!wanted.has(id)) {
          mark.remove();
          placed.delete(id);
        }
      }
      for (const marker of markers) {
        let mark = placed.get(marker.id);
        if (!mark) {
          const element = markElement('mini-map-marker', marker.label, marker.glyph, marker.color);
          if (marker.onClick) element.addEventListener('click', marker.onClick);
          mark = new library.Marker({element});
          placed.set(marker.id, mark);
        }
        mark.setLngLat([marker.lon, marker.lat]).addTo(current);
      }
    });
    return () => {
      cancelled = true;
    };
  }, [map, marks, markers, ready]);
}
