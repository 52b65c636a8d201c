// The caller's drawings in the map's style, over everything else: the track over its casing, the
// marked stretches along a route, the route's preview, the route, and the watch rings.

import type {ExpressionSpecification, LayerSpecification} from 'maplibre-gl';

function lineLayer(id: string, source: string, paint: Record<string, unknown>): LayerSpecification {
  return {id, type: 'line', source, layout: {'line-cap': 'round', 'line-join': 'round'}, paint} as LayerSpecification;
}

const IS_LINE: ExpressionSpecification = ['==', ['geometry-type'], 'LineString'];
const IS_DASHED: ExpressionSpecification = ['==', ['get', 'dashed'], true];

/** A thick line in the mark's colour over a white and a dark casing; a one-point mark as a dot. */
function markLayers(): LayerSpecification[] {
  const line = (id: string, filter: ExpressionSpecification, paint: Record<string, unknown>) =>
    ({...lineLayer(id, 'route-marks', paint), filter}) as LayerSpecification;
  return [
    line('route-marks-dark', IS_LINE, {'line-color': 'rgba(4,8,20,0.75)', 'line-width': 10}),
    line('route-marks-white', IS_LINE, {'line-color': '#ffffff', 'line-width': 8}),
    line('route-marks', ['all', IS_LINE, ['!', IS_DASHED]], {'line-color': ['get', 'color'], 'line-width': 5}),
    {
      id: 'route-marks-dashed',
      type: 'line',
      source: 'route-marks',
      filter: ['all', IS_LINE, IS_DASHED],
      layout: {'line-cap': 'butt', 'line-join': 'round'},
      paint: {'line-color': ['get', 'color'], 'line-width': 5, 'line-dasharray': [2, 7]},
    } as LayerSpecification,
    {
      id: 'route-marks-dot',
      type: 'circle',
      source: 'route-marks',
      filter: ['==', ['geometry-type'], 'Point'],
      paint: {
        'circle-radius': 5,
        'circle-color': ['get', 'color'],
        'circle-stroke-color': '#ffffff',
        'circle-stroke-width': 2,
      },
    } as LayerSpecification,
  ];
}

/** The drawn layers bottom to top; the marks' only when there are marks. */
export function drawnLayers(marks: boolean): LayerSpecification[] {
  return [
    lineLayer('track-casing', 'track', {'line-color': 'rgba(4,8,20,0.75)', 'line-width': 5}),
    lineLayer('track', 'track', {'line-color': ['get', 'color'], 'line-width': 2.5}),
    ...(marks ? markLayers() : []),
    lineLayer('route-preview-casing', 'route-preview', {
      'line-color': 'rgba(4,8,20,0.5)',
      'line-width': 5,
      'line-opacity': 0.5,
    }),
    lineLayer('route-preview', 'route-preview', {
      'line-color': '#f59e0b',
      'line-opacity': 0.5,
      'line-width': 2.5,
      'line-dasharray': [2.8, 2],
    }),
    lineLayer('route-casing', 'route', {'line-color': 'rgba(4,8,20,0.75)', 'line-width': 5}),
    lineLayer('route', 'route', {'line-color': '#f59e0b', 'line-width': 2.5, 'line-dasharray': [2.8, 2]}),
    lineLayer('rings', 'rings', {'line-color': ['get', 'color'], 'line-width': 2}),
  ];
}
