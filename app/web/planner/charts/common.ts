// What the chart clients share: their error kinds, the time-out race, the pacing of requests,
// a bounded cache, depth areas and the point-in-polygon test.

import {messageOf} from '../../base/errors';
import type {PlannerClock} from './chart_env';

export class DepthSourceError extends Error {
  override readonly name = 'DepthSourceError';
  constructor(
    message: string,
    readonly status: number | null = null,
    readonly code: number | null = null,
  ) {
    super(message);
  }
}

export class ChartHazardError extends Error {
  override readonly name = 'ChartHazardError';
}

export class PlaceSearchError extends Error {
  override readonly name = 'PlaceSearchError';
  constructor(
    message: string,
    readonly status: number | null = null,
  ) {
    super(message);
  }
}

/** A failure's sentence: an Error's message (even an empty one), else the value as text. */
export function errorText(error: unknown): string {
  return messageOf(error, error instanceof Error ? '' : String(error));
}

/** Races a request against a timer; the timer is cleared whichever wins. */
export async function withTimeout<T>(request: Promise<T>, ms: number, clock: PlannerClock): Promise<T> {
  const timer = clock.timer(ms);
  try {
    return await Promise.race([
      request,
      timer.fired.then(() => {
        throw new DepthSourceError(`ENC Direct request timed out after ${ms} ms`);
      }),
    ]);
  } finally {
    timer.clear();
  }
}

/** Spaces one client's requests: each waits until the interval has passed since the last began. */
export class Pacer {
  private last = -Infinity;
  constructor(
    private readonly minIntervalMs: number,
    private readonly clock: PlannerClock,
  ) {}

  async wait(): Promise<void> {
    const due = this.last + this.minIntervalMs;
    const now = this.clock.now();
    if (now < due) await this.clock.sleep(due - now);
    this.last = Math.max(this.clock.now(), due);
  }
}

/** A map that forgets its oldest inserted key when a new key arrives and it is full. */
export class BoundedCache<V> {
  private readonly entries = new Map<string, V>();
  constructor(readonly maxEntries: number) {}

  has(key: string): boolean {
    return this.entries.has(key);
  }
  get(key: string): V | undefined {
    return this.entries.get(key);
  }
  get size(): number {
    return this.entries.size;
  }

  set(key: string, value: V): void {
    if (!this.entries.has(key) && this.entries.size >= this.maxEntries) {
      const oldest = this.entries.keys().next();
      if (!oldest.done) this.entries.delete(oldest.value);
    }
    this.entries.set(key, value);
  }
}

export type Ring = [number, number][];

export interface DepthArea {
  drval1: number | null;
  band: number;
  rings: Ring[];
  minLon: number;
  minLat: number;
  maxLon: number;
  maxLat: number;
}

export interface Bounds {
  minLon: number;
  minLat: number;
  maxLon: number;
  maxLat: number;
}

export function ringsBounds(rings: readonly Ring[]): Bounds {
  let minLon = Infinity,
    minLat = Infinity,
    maxLon = -Infinity,
    maxLat = -Infinity;
  for (const ring of rings) {
    for (const [lon, lat] of ring) {
      if (lon < minLon) minLon = lon;
      if (lon > maxLon) maxLon = lon;
      if (lat < minLat) minLat = lat;
      if (lat > maxLat) maxLat = lat;
    }
  }
  return {minLon, minLat, maxLon, maxLat};
}

/** Rings of at least 3 finite [lon, lat] points; anything else is left out. */
export function readRings(value: unknown): Ring[] {
  if (!Array.isArray(value)) return [];
  const rings: Ring[] = [];
  for (const ring of value) {
    if (!Array.isArray(ring) || ring.length < 3) continue;
    const points: Ring = [];
    let ok = true;
    for (const point of ring) {
      if (
        !Array.isArray(point) ||
        typeof point[0] !== 'number' ||
        typeof point[1] !== 'number' ||
        !Number.isFinite(point[0]) ||
        !Number.isFinite(point[1])
      ) {
        ok = false;
        break;
      }
      points.push([point[0], point[1]]);
    }
    if (ok) rings.push(points);
  }
  return rings;
}

export function makeArea(rings: Ring[], drval1: number | null, band: number): DepthArea {
  return {drval1, band, rings, ...ringsBounds(rings)};
}

export function inBounds(b: Bounds, lon: number, lat: number): boolean {
  return lon >= b.minLon && lon <= b.maxLon && lat >= b.minLat && lat <= b.maxLat;
}

/** Even-odd ray casting over every ring together, so a hole counts as outside. */
export function pointInRings(rings: readonly Ring[], lon: number, lat: number): boolean {
  let inside = false;
  for (const ring of rings) {
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
      const [xi, yi] = ring[i]!;
      const [xj, yj] = ring[j]!;
      if (yi > lat !== yj > lat && lon < ((xj - xi) * (lat - yi)) / (yj - yi) + xi) inside = !inside;
    }
  }
  return inside;
}

export function pointInArea(area: Bounds & {rings: readonly Ring[]}, lon: number, lat: number): boolean {
  return inBounds(area, lon, lat) && pointInRings(area.rings, lon, lat);
}

export const positionKey = (lat: number, lon: number): string => `${lat.toFixed(6)},${lon.toFixed(6)}`;

export interface BatchEntry {
  depthM: number | null;
  failed: boolean;
  error: string | null;
}

export type BatchSampler = (points: readonly {lat: number; lon: number}[]) => Promise<BatchEntry[]>;
export type PointSampler = (lat: number, lon: number) => Promise<number | null>;

export const failedEntry = (error: string): BatchEntry => ({depthM: null, failed: true, error});

export function formBody(fields: Record<string, string | number | boolean>): string {
  return new URLSearchParams(Object.entries(fields).map(([k, v]) => [k, String(v)])).toString();
}

export const FORM_HEADERS = {'Content-Type': 'application/x-www-form-urlencoded'};
