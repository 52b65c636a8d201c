// Vector tiles of box-shaped areas for the fake cloud's chart tiles, written without any package
// so that the fake cloud's bundle runs on its own: one layer of polygons with number properties.

const EXTENT = 4096;

/** Bytes of a protocol buffer, as the vector tile format lays them out. */
class Writer {
  readonly bytes: number[] = [];
  varint(n: number): this {
    let value = n >>> 0;
    while (value > 0x7f) {
      this.bytes.push((value & 0x7f) | 0x80);
      value >>>= 7;
    }
    this.bytes.push(value);
    return this;
  }
  key(field: number, wire: number): this {
    return this.varint((field << 3) | wire);
  }
  varintField(field: number, n: number): this {
    return this.key(field, 0).varint(n);
  }
  bytesField(field: number, bytes: readonly number[]): this {
    this.key(field, 2).varint(bytes.length);
    this.bytes.push(...bytes);
    return this;
  }
  stringField(field: number, text: string): this {
    return this.bytesField(field, [...new TextEncoder().encode(text)]);
  }
  packedField(field: number, values: readonly number[]): this {
    const inner = new Writer();
    for (const value of values) inner.varint(value);
    return this.bytesField(field, inner.bytes);
  }
  doubleField(field: number, value: number): this {
    const buffer = new DataView(new ArrayBuffer(8));
    buffer.setFloat64(0, value, true);
    this.key(field, 1);
    for (let i = 0; i < 8; i++) this.bytes.push(buffer.getUint8(i));
    return this;
  }
}

export interface TilePolygon {
  /** The outline as [lon, lat] pairs, closed. */
  ring: [number, number][];
  properties: Record<string, number>;
}

function project(lon: number, lat: number, z: number, x: number, y: number): [number, number] {
  const n = 2 ** z;
  const px = (((lon + 180) / 360) * n - x) * EXTENT;
  const phi = (lat * Math.PI) / 180;
  const py = (((1 - Math.log(Math.tan(phi) + 1 / Math.cos(phi)) / Math.PI) / 2) * n - y) * EXTENT;
  return [Math.round(px), Math.round(py)];
}

const zigzag = (n: number) => ((n << 1) ^ (n >> 31)) >>> 0;

function geometry(ring: [number, number][], z: number, x: number, y: number): number[] {
  const points = ring.slice(0, -1).map(([lon, lat]) => project(lon, lat, z, x, y));
  const out: number[] = [];
  let cx = 0;
  let cy = 0;
  points.forEach(([px, py], i) => {
    if (i === 0) out.push((1 << 3) | 1);
    if (i === 1) out.push(((points.length - 1) << 3) | 2);
    out.push(zigzag(px - cx), zigzag(py - cy));
    cx = px;
    cy = py;
  });
  out.push((1 << 3) | 7);
  return out;
}

/** One tile with one layer of polygons. */
export function polygonTile(
  layer: string,
  polygons: readonly TilePolygon[],
  z: number,
  x: number,
  y: number,
): Uint8Array {
  const keys: string[] = [];
  const values: number[] = [];
  const body = new Writer().varintField(15, 2).stringField(1, layer);
  for (const polygon of polygons) {
    const tags: number[] = [];
    for (const [key, value] of Object.entries(polygon.properties)) {
      if (!keys.includes(key)) keys.push(key);
      if (!values.includes(value)) values.push(value);
      tags.push(keys.indexOf(key), values.indexOf(value));
    }
    const feature = new Writer()
      .packedField(2, tags)
      .varintField(3, 3)
      .packedField(4, geometry(polygon.ring, z, x, y));
    body.bytesField(2, feature.bytes);
  }
  for (const key of keys) body.stringField(3, key);
  for (const value of values) body.bytesField(4, new Writer().doubleField(3, value).bytes);
  body.varintField(5, EXTENT);
  return Uint8Array.from(new Writer().bytesField(3, body.bytes).bytes);
}
