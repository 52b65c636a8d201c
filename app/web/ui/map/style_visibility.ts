// A layer's visibility in the map's style: shown or hidden as the chosen view asks, also for the
// layers a street style brings with it.

import type {LayerSpecification} from 'maplibre-gl';

export const visible = (on: boolean) => ({visibility: on ? ('visible' as const) : ('none' as const)});

/** The layer shown or hidden, where it is one that can be (a background, a raster, a sourced layer). */
export function withVisibility(layer: LayerSpecification, on: boolean): LayerSpecification {
  if (layer.type === 'background' || layer.type === 'raster' || 'source' in layer) {
    return {...layer, layout: {...(layer.layout ?? {}), ...visible(on)}} as LayerSpecification;
  }
  return layer;
}
