// Place search over the Photon geocoder: spaced requests, a cache of recent answers, and places
// that become waypoints.

import {newPlaceWaypointId} from '../route/ids';
import type {Waypoint} from '../route/route_model';
import {type ChartEnv, type ChartHttpAnswer, pageChartEnv} from './chart_env';
import {BoundedCache, errorText, PlaceSearchError} from './common';

export const PHOTON_ATTRIBUTION = 'Place search by Photon · © OpenStreetMap contributors';
export const PHOTON_COVERAGE_NOTE =
  'OpenStreetMap coverage. A marina, dock or business is findable only if somebody has mapped it.';

export interface Place {
  id: string;
  label: string;
  address: string;
  kind: string | null;
  osmKey: string | null;
  osmValue: string | null;
  countryCode: string | null;
  lat: number;
  lon: number;
}

export interface PlaceSearchOptions {
  limit: number;
  minQueryLength: number;
  minIntervalMs: number;
  timeoutMs: number;
  cacheEntries: number;
  env: ChartEnv;
}

export type PlaceSearch = (query: string, bias?: {lat: number; lon: number} | null) => Promise<Place[]>;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string | null =>
  typeof value === 'string' && value.trim() !== '' ? value.trim() : typeof value === 'number' ? String(value) : null;

export function readPlaces(features: unknown[]): Place[] {
  const places: Place[] = [];
  features.forEach((feature, index) => {
    if (!isObject(feature) || !isObject(feature.geometry) || !isObject(feature.properties)) return;
    const coordinates = feature.geometry.coordinates;
    if (!Array.isArray(coordinates)) return;
    const [lon, lat] = coordinates;
    if (typeof lat !== 'number' || typeof lon !== 'number' || !(Math.abs(lat) <= 90) || !(Math.abs(lon) <= 180)) return;
    const p = feature.properties;
    const street = [text(p.housenumber), text(p.street)].filter((s) => s !== null).join(' ');
    const name = text(p.name);
    const label = name ?? street;
    const address = [name !== null && street !== '' ? street : null, text(p.city), text(p.state), text(p.country)]
      .filter((s) => s !== null)
      .join(', ');
    places.push({
      id: `${text(p.osm_type) ?? ''}${text(p.osm_id) ?? ''}#${index}`,
      label,
      address,
      kind: text(p.type),
      osmKey: text(p.osm_key),
      osmValue: text(p.osm_value),
      countryCode: text(p.countrycode),
      lat,
      lon,
    });
  });
  return places;
}

export function makePlaceSearch(options: Partial<PlaceSearchOptions> = {}): PlaceSearch {
  const o: PlaceSearchOptions = {
    limit: 6,
    minQueryLength: 3,
    minIntervalMs: 1000,
    timeoutMs: 8000,
    cacheEntries: 200,
    env: options.env ?? pageChartEnv(),
    ...options,
  } as PlaceSearchOptions;
  const cache = new BoundedCache<Place[]>(o.cacheEntries);
  let slot = -Infinity;

  return async (raw, bias = null) => {
    const query = raw.trim().replace(/\s+/g, ' ');
    if (query.length < o.minQueryLength) {
      throw new PlaceSearchError(`Query must be at least ${o.minQueryLength} characters after trimming`);
    }
    const where = bias ? `${bias.lat.toFixed(2)},${bias.lon.toFixed(2)}` : '-';
    const key = `${query.toLowerCase()}|${where}|${o.limit}`;
    const cached = cache.get(key);
    if (cached) return cached;

    const now = o.env.clock.now();
    const start = Math.max(now, slot);
    slot = start + o.minIntervalMs;
    if (start > now) await o.env.clock.sleep(start - now);

    const params = new URLSearchParams({q: query, limit: String(o.limit)});
    if (bias) {
      params.set('lat', String(bias.lat));
      params.set('lon', String(bias.lon));
      params.set('zoom', '12');
      params.set('location_bias_scale', '0.4');
    }
    const timer = o.env.clock.timer(o.timeoutMs);
    let answer: ChartHttpAnswer;
    try {
      answer = await Promise.race([
        o.env.http
          .text(`${o.env.hosts.photon}/api?${params}`, {
            method: 'GET',
            timeoutMs: o.timeoutMs,
            headers: {'User-Agent': `Saltwhistler (${o.env.hosts.productWebAddress})`},
          })
          .catch((error: unknown) => {
            throw new PlaceSearchError(`Photon request failed: ${errorText(error)}`);
          }),
        timer.fired.then(() => {
          throw new PlaceSearchError(`Photon request timed out after ${o.timeoutMs} ms`);
        }),
      ]);
    } finally {
      timer.clear();
    }
    if (answer.status < 200 || answer.status > 299)
      throw new PlaceSearchError(`Photon HTTP ${answer.status}`, answer.status);
    let body: unknown;
    try {
      body = JSON.parse(answer.text) as unknown;
    } catch (error) {
      throw new PlaceSearchError(`Photon returned unparseable JSON: ${errorText(error)}`, answer.status);
    }
    if (!isObject(body)) throw new PlaceSearchError('Photon returned a non-object body', answer.status);
    if (!Array.isArray(body.features)) {
      if (body.message !== undefined)
        throw new PlaceSearchError(`Photon error: ${String(body.message)}`, answer.status);
      throw new PlaceSearchError('Photon response had no features array', answer.status);
    }
    const places = readPlaces(body.features);
    cache.set(key, places);
    return places;
  };
}

export function placeToWaypoint(place: Place, makeId: () => string = newPlaceWaypointId): Waypoint {
  return {id: makeId(), name: place.label, lat: place.lat, lon: place.lon, via: 'placed'};
}
