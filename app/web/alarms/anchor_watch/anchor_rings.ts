// The armed anchor watch's alarm ring and warning ring as a position card's map draws them.

import type {MapRing} from '../../ui/map/map_geometry';
import {readAnchorConfig} from './anchor_config';

/** The rings of the armed watch; none while it is not armed. */
export function armedAnchorRings(): MapRing[] {
  const anchor = readAnchorConfig();
  if (!anchor) return [];
  const rings = [{lat: anchor.lat, lon: anchor.lon, radiusM: anchor.radiusM, color: '#b3271b'}];
  if (anchor.warnRadiusM) rings.push({lat: anchor.lat, lon: anchor.lon, radiusM: anchor.warnRadiusM, color: '#f59e0b'});
  return rings;
}
