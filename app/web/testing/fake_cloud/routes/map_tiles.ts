// A loopback stand-in for the map's raster tile service (test builds point the tile host here):
// every tile is one solid 256 px square, and each request is counted. The product's vector chart
// tiles too, once a test names its charted areas: each tile holds the depth areas over it.

import {deflateSync} from 'node:zlib';

import {polygonTile} from '../mvt_tile';
import {Reply, Takeover} from '../reply';
import type {FakeCloud, Route} from '../server';

const SIZE = 256;

function crc32(bytes: Buffer): number {
  let crc = -1;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ -1) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A solid RGB square as a PNG file. */
export function solidPng(rgb: [number, number, number], size = SIZE): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  const row = Buffer.alloc(1 + size * 3);
  for (let x = 0; x < size; x++) row.set(rgb, 1 + x * 3);
  const pixels = Buffer.concat(Array.from({length: size}, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(pixels)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const TILE = solidPng([170, 211, 223]);
const CHART_RENDER = solidPng([246, 238, 200]);

/** The tiles asked for so far, "z/x/y". */
export const tileRequests = (cloud: FakeCloud) => cloud.area('mapTiles', () => [] as string[]);

/** A charted area: a box of depth area, [west, south, east, north], with its shallow end in metres. */
export interface ChartedArea {
  box: [number, number, number, number];
  drval1: number;
}

interface ChartTiles {
  meta: {maxZoom: number; numTiles: number} | null;
  areas: ChartedArea[];
  requests: string[];
}

/** The vector chart's metadata and areas; without metadata the chart is not there at all. */
export const chartTiles = (cloud: FakeCloud) =>
  cloud.area('chartTiles', (): ChartTiles => ({meta: null, areas: [], requests: []}));

function tileBox(z: number, x: number, y: number): [number, number, number, number] {
  const n = 2 ** z;
  const lat = (row: number) => (Math.atan(Math.sinh(Math.PI * (1 - (2 * row) / n))) * 180) / Math.PI;
  return [(x / n) * 360 - 180, lat(y + 1), ((x + 1) / n) * 360 - 180, lat(y)];
}

/** The areas over one tile, each cut to the tile's edges. */
export function chartTile(areas: readonly ChartedArea[], z: number, x: number, y: number): Uint8Array {
  const [west, south, east, north] = tileBox(z, x, y);
  const features = areas.flatMap(({box, drval1}) => {
    const [w, s, e, n] = [
      Math.max(west, box[0]),
      Math.max(south, box[1]),
      Math.min(east, box[2]),
      Math.min(north, box[3]),
    ];
    if (w >= e || s >= n) return [];
    const ring: [number, number][] = [
      [w, s],
      [w, n],
      [e, n],
      [e, s],
      [w, s],
    ];
    return [{ring, properties: {DRVAL1: drval1}}];
  });
  return polygonTile('depare', features, z, x, y);
}

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/tiles/chart/meta.json',
    public: true,
    handle: (_request, cloud) => {
      const {meta} = chartTiles(cloud);
      return meta ? new Reply(200, meta) : new Reply(404, {error: 'no chart'});
    },
  },
  {
    method: 'GET',
    path: '/tiles/chart/:z/:x/:y',
    public: true,
    handle: ({params}, cloud) => {
      const chart = chartTiles(cloud);
      const [z, x, y] = [Number(params.z), Number(params.x), Number.parseInt(params.y ?? '', 10)];
      chart.requests.push(`${z}/${x}/${y}`);
      const body = Buffer.from(chartTile(chart.areas, z, x, y));
      return new Takeover((response) => {
        response.writeHead(200, {'Content-Type': 'application/x-protobuf', 'Content-Length': body.length});
        response.end(body);
      });
    },
  },
  {
    // The chart service's own render: one image per export of a box.
    method: 'GET',
    path: '/test-tiles/noaa/arcgis/rest/services/MCS/ENCOnline/MapServer/exts/MaritimeChartService/MapServer/export',
    public: true,
    handle: () =>
      new Takeover((response) => {
        response.writeHead(200, {'Content-Type': 'image/png', 'Content-Length': CHART_RENDER.length});
        response.end(CHART_RENDER);
      }),
  },
  {
    method: 'GET',
    path: '/test-tiles/osm/:z/:x/:y',
    public: true,
    handle: ({params}, cloud) => {
      tileRequests(cloud).push(`${params.z}/${params.x}/${params.y}`);
      return new Takeover((response) => {
        response.writeHead(200, {
          'Content-Type': 'image/png',
          'Content-Length': TILE.length,
        });
        response.end(TILE);
      });
    },
  },
];
