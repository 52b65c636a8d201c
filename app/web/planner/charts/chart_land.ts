// The chart's own land, read from the product's vector chart tiles at zoom 14: land areas and
// depth areas with a band each, so that a finer chart's water can overrule a coarser chart's land.

import {VectorTile} from '@mapbox/vector-tile';
import {PbfReader} from 'pbf';

import type {Box} from '../route/geo';
import {type ChartBytesAnswer, type ChartEnv, pageChartEnv} from './chart_env';
import {type Bounds, inBounds, pointInRings, type Ring, readRings, ringsBounds, withTimeout} from './common';
import {tilesOverBox} from './prepared_tiles';

export type ChartLandTest = (lat: number, lon: number) => boolean;

interface BandArea extends Bounds {
  band: number;
  rings: Ring[];
}

const CHART_ZOOM = 14;
const MAX_TILES = 48;
const TILE_TIMEOUT_MS = 20000;

/** Inside the first ring and in none of the others. */
function inArea(area: BandArea, lon: number, lat: number): boolean {
  if (!inBounds(area, lon, lat) || !pointInRings([area.rings[0]!], lon, lat)) return false;
  for (let i = 1; i < area.rings.length; i++) if (pointInRings([area.rings[i]!], lon, lat)) return false;
  return true;
}

function readAreas(tile: VectorTile, layerName: string, x: number, y: number): BandArea[] {
  const layer = tile.layers[layerName];
  if (!layer) return [];
  const areas: BandArea[] = [];
  for (let i = 0; i < layer.length; i++) {
    const feature = layer.feature(i);
    if (feature.type !== 3) continue;
    const band = typeof feature.properties.band === 'number' ? feature.properties.band : 4;
    const geometry = feature.toGeoJSON(x, y, CHART_ZOOM).geometry;
    const polygons =
      geometry.type === 'Polygon'
        ? [geometry.coordinates]
        : geometry.type === 'MultiPolygon'
          ? geometry.coordinates
          : [];
    for (const polygon of polygons) {
      const first = polygon[0];
      if (!first || first.length < 3) continue;
      const rings = readRings(polygon);
      if (rings.length === 0) continue;
      areas.push({band, rings, ...ringsBounds(rings)});
    }
  }
  return areas;
}

/** A land test over a box, or null when the box is too large or a tile could not be read. */
export async function chartLandTest(box: Box, env: ChartEnv = pageChartEnv()): Promise<ChartLandTest | null> {
  const tiles = tilesOverBox(box, CHART_ZOOM);
  if (tiles.length > MAX_TILES) return null;
  const land: BandArea[] = [];
  const depth: BandArea[] = [];
  for (const t of tiles) {
    let answer: ChartBytesAnswer;
    try {
      answer = await withTimeout(
        env.http.bytes(`${env.hosts.cloudApiBase}/tiles/chart/14/${t.x}/${t.y}.mvt`, {timeoutMs: TILE_TIMEOUT_MS}),
        TILE_TIMEOUT_MS,
        env.clock,
      );
    } catch {
      return null;
    }
    if (
      answer.status === 404 ||
      answer.status === 204 ||
      (answer.status >= 200 && answer.status <= 299 && answer.body.length === 0)
    )
      continue;
    if (answer.status < 200 || answer.status > 299) return null;
    try {
      const tile = new VectorTile(new PbfReader(answer.body));
      land.push(...readAreas(tile, 'lndare', t.x, t.y));
      depth.push(...readAreas(tile, 'depare', t.x, t.y));
    } catch {
      return null;
    }
  }
  return (lat, lon) => {
    let landBand = -Infinity;
    for (const area of land) if (area.band > landBand && inArea(area, lon, lat)) landBand = area.band;
    if (landBand === -Infinity) return false;
    return !depth.some((area) => area.band > landBand && inArea(area, lon, lat));
  };
}
