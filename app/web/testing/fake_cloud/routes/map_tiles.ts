// A loopback stand-in for the map's raster tile service (test builds point the tile host here):
// every tile is one solid 256 px square, and each request is counted.

import {deflateSync} from 'node:zlib';

import {Takeover} from '../reply';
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

/** The tiles asked for so far, "z/x/y". */
export const tileRequests = (cloud: FakeCloud) => cloud.area('mapTiles', () => [] as string[]);

export const routes: Route[] = [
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
