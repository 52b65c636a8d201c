// Writes small Mapbox Vector Tiles for the planner's tests: polygon layers in longitude and
// latitude, placed on one zoom-14 tile.

import {PbfWriter} from 'pbf';

export interface MvtPolygon {
  /** Rings of [lon, lat]; the first is the outline, the rest holes (wound the other way). */
  rings: [number, number][][];
  properties: Record<string, number | string>;
}

const EXTENT = 4096;

function project(lon: number, lat: number, z: number, x: number, y: number): [number, number] {
  const n = 2 ** z;
  const px = (((lon + 180) / 360) * n - x) * EXTENT;
  const phi = (lat * Math.PI) / 180;
  const py = (((1 - Math.log(Math.tan(phi) + 1 / Math.cos(phi)) / Math.PI) / 2) * n - y) * EXTENT;
  return [Math.round(px), Math.round(py)];
}

const zigzag = (n: number) => (n << 1) ^ (n >> 31);
const command = (id: number, count: number) => (count << 3) | id;

function geometry(rings: [number, number][][], z: number, x: number, y: number): number[] {
  const out: number[] = [];
  let cx = 0,
    cy = 0;
  for (const ring of rings) {
    const points = ring.map(([lon, lat]) => project(lon, lat, z, x, y));
    const open =
      points.length > 1 && points[0]![0] === points.at(-1)![0] && points[0]![1] === points.at(-1)![1]
        ? points.slice(0, -1)
        : points;
    open.forEach(([px, py], i) => {
      if (i === 0) out.push(command(1, 1));
      if (i === 1) out.push(command(2, open.length - 1));
      out.push(zigzag(px - cx), zigzag(py - cy));
      cx = px;
      cy = py;
    });
    out.push(command(7, 1));
  }
  return out;
}

export function writeMvt(layers: Record<string, MvtPolygon[]>, x: number, y: number, z = 14): Uint8Array {
  const pbf = new PbfWriter();
  for (const [name, features] of Object.entries(layers)) {
    pbf.writeMessage(
      3,
      (_: unknown, layer: PbfWriter) => {
        layer.writeVarintField(15, 2);
        layer.writeStringField(1, name);
        const keys: string[] = [];
        const values: (number | string)[] = [];
        for (const feature of features) {
          const tags: number[] = [];
          for (const [key, value] of Object.entries(feature.properties)) {
            if (!keys.includes(key)) keys.push(key);
            if (!values.includes(value)) values.push(value);
            tags.push(keys.indexOf(key), values.indexOf(value));
          }
          layer.writeMessage(
            2,
            (_: unknown, f: PbfWriter) => {
              f.writePackedVarint(2, tags);
              f.writeVarintField(3, 3);
              f.writePackedVarint(4, geometry(feature.rings, z, x, y));
            },
            null,
          );
        }
        for (const key of keys) layer.writeStringField(3, key);
        for (const value of values) {
          layer.writeMessage(
            4,
            (_: unknown, v: PbfWriter) => {
              if (typeof value === 'string') v.writeStringField(1, value);
              else v.writeDoubleField(3, value);
            },
            null,
          );
        }
        layer.writeVarintField(5, EXTENT);
      },
      null,
    );
  }
  return pbf.finish();
}
