// The cloud's prepared tiles for the planner's tests: meta files and JSON tiles per kind, vector
// chart tiles, and failures on demand. Tiles may be given one by one or as one answer for every
// tile of a kind.

import {type FakeAnswer, type FakeRequest, json, LoopbackServer} from './loopback_server';

export type Kind = 'depth' | 'bathy' | 'land' | 'graph';

type Stored = {json: unknown} | {status: number} | {hang: true};

export interface Region {
  minLon: number;
  maxLon: number;
  minLat: number;
  maxLat: number;
}

export class FakeTiles {
  readonly requests: string[] = [];
  private readonly metas = new Map<Kind, Stored>();
  private readonly tiles = new Map<string, Stored>();
  private readonly everyTile = new Map<Kind, Stored>();
  private readonly chart = new Map<string, Uint8Array | {status: number}>();

  private constructor(private readonly server: LoopbackServer) {}

  static async start(): Promise<FakeTiles> {
    let fake: FakeTiles | undefined;
    const server = await LoopbackServer.start((request) => fake!.answer(request));
    fake = new FakeTiles(server);
    return fake;
  }

  get origin(): string {
    return this.server.origin;
  }

  close(): Promise<void> {
    return this.server.close();
  }

  reset(): void {
    this.requests.length = 0;
    this.metas.clear();
    this.tiles.clear();
    this.everyTile.clear();
    this.chart.clear();
  }

  meta(
    kind: Kind,
    meta: {regions: Region[]; zoom: number; version?: number | string; [k: string]: unknown} | {status: number},
  ): void {
    this.metas.set(kind, 'status' in meta && typeof meta.status === 'number' ? {status: meta.status} : {json: meta});
  }

  tile(kind: Kind, z: number, x: number, y: number, content: unknown | {status: number} | {hang: true}): void {
    this.tiles.set(`${kind}/${z}/${x}/${y}`, wrap(content));
  }

  /** One answer for every tile of a kind that has none of its own. */
  allTiles(kind: Kind, content: unknown | {status: number}): void {
    this.everyTile.set(kind, wrap(content));
  }

  chartTile(x: number, y: number, content: Uint8Array | {status: number}): void {
    this.chart.set(`${x}/${y}`, content);
  }

  requestsOf(kind: string): string[] {
    return this.requests.filter((r) => r.startsWith(`/tiles/${kind}/`));
  }

  private answer(request: FakeRequest): FakeAnswer {
    this.requests.push(request.path + (request.query.size > 0 ? `?${request.query}` : ''));
    const chartMatch = /^\/tiles\/chart\/14\/(\d+)\/(\d+)\.mvt$/.exec(request.path);
    if (chartMatch) {
      const stored = this.chart.get(`${chartMatch[1]}/${chartMatch[2]}`);
      if (stored === undefined) return {status: 404, body: ''};
      if (stored instanceof Uint8Array) return {status: 200, body: stored, contentType: 'application/x-protobuf'};
      return {status: stored.status, body: ''};
    }
    const metaMatch = /^\/tiles\/(depth|bathy|land|graph)\/meta\.json$/.exec(request.path);
    if (metaMatch) return serve(this.metas.get(metaMatch[1] as Kind));
    const tileMatch = /^\/tiles\/(depth|bathy|land|graph)\/(\d+)\/(\d+)\/(\d+)\.json$/.exec(request.path);
    if (tileMatch) {
      const [, kind, z, x, y] = tileMatch;
      return serve(this.tiles.get(`${kind}/${z}/${x}/${y}`) ?? this.everyTile.get(kind as Kind));
    }
    return json({error: 'unknown path'}, 404);
  }
}

function wrap(content: unknown): Stored {
  if (typeof content === 'object' && content !== null && 'hang' in content) return {hang: true};
  if (typeof content === 'object' && content !== null && 'status' in content && Object.keys(content).length === 1) {
    return {status: (content as {status: number}).status};
  }
  return {json: content};
}

function serve(stored: Stored | undefined): FakeAnswer {
  if (stored === undefined) return json({error: 'no such tile'}, 404);
  if ('hang' in stored) return {status: 200, body: '', delayMs: Infinity};
  if ('status' in stored) return {status: stored.status, body: '{}'};
  return json(stored.json);
}

/** A bathymetry tile: values in tenths of a metre, row 0 at the north edge. */
export function bathyTile(
  bbox: [number, number, number, number],
  w: number,
  h: number,
  values: number[],
  extra: Record<string, unknown> = {},
): Record<string, unknown> {
  const bytes = new Uint8Array(values.length * 2);
  const view = new DataView(bytes.buffer);
  for (const [i, v] of values.entries()) view.setInt16(i * 2, v, true);
  return {bbox, w, h, d: Buffer.from(bytes).toString('base64'), ...extra};
}

/** A ring of [lon, lat] around a box, closed. */
export function boxRing(minLat: number, minLon: number, maxLat: number, maxLon: number): [number, number][] {
  return [
    [minLon, minLat],
    [maxLon, minLat],
    [maxLon, maxLat],
    [minLon, maxLat],
    [minLon, minLat],
  ];
}
