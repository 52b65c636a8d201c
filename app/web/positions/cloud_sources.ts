// Follows the position sources that something else reads and reports (the hub, a router's agent)
// through their cloud documents, and makes the best of their fixes the vessel's location: the
// primary's while it is fresh enough for what is armed, else the newest.

import {type LocationSource, onWindowEvent} from '../base/events';
import {asRecord, type JsonRecord} from '../base/json';
import {onFeedSnapshot} from '../cloud/listeners';
import {routerVessel, type VesselDevice} from '../routers/vessel_access';
import {readVesselLocation, writeVesselLocation} from '../vessel/location';
import {localGpsSources, sourceKindOf} from './gps_sources';
import {fixOf} from './read_once';

export const ANCHOR_WINDOW_MS = 1500000;
export const ZONE_WINDOW_MS = 4500000;
export const IDLE_WINDOW_MS = 11700000;

export type ArmedWatch = 'anchor' | 'zone' | 'none';

export interface CloudFix {
  lat: number;
  lon: number;
  at: number;
  acc?: number;
}

const num = (value: unknown): number | undefined => {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) return Number(value);
  return undefined;
};

/** A fix from a source's cloud document: its `extra` member, else the document itself. */
export function cloudFixOf(doc: JsonRecord | undefined): CloudFix | null {
  if (!doc) return null;
  const extra = asRecord(doc.extra);
  const body = num(extra.lat) !== undefined ? extra : doc;
  const fix = fixOf(num(body.lat), num(body.lon), num(body.acc));
  const at = num(body.at) ?? num(body.ts) ?? num(body.updatedAt) ?? num(doc.at) ?? num(doc.ts) ?? num(doc.updatedAt);
  if (!fix || at === undefined) return null;
  return {...fix, at};
}

export const windowFor = (armed: ArmedWatch) =>
  armed === 'anchor' ? ANCHOR_WINDOW_MS : armed === 'zone' ? ZONE_WINDOW_MS : IDLE_WINDOW_MS;

/** The primary's fix when no older than the window, else the newest of all; null without fixes. */
export function chooseCloudFix(
  fixes: ReadonlyMap<string, CloudFix>,
  primaryId: string | null,
  now: number,
  armed: ArmedWatch,
): {id: string; fix: CloudFix} | null {
  const primary = primaryId ? fixes.get(primaryId) : undefined;
  if (primaryId && primary && now - primary.at <= windowFor(armed)) return {id: primaryId, fix: primary};
  let best: {id: string; fix: CloudFix} | null = null;
  for (const [id, fix] of fixes) if (!best || fix.at > best.fix.at) best = {id, fix};
  return best;
}

/** The sources read elsewhere: hub-read records and routers whose agent reports. */
export function cloudReadSources(devices: readonly VesselDevice[]): VesselDevice[] {
  const viaHub = localGpsSources(devices).filter((source) => source.gpsViaHub === true);
  const agents = devices.filter(
    (device) =>
      device.type === 'network_device' &&
      device.enabled !== false &&
      device.netAgentEnrolled === true &&
      device.netManagedBy !== 'hub',
  );
  return [...viaHub, ...agents.filter((agent) => !viaHub.some((source) => source.id === agent.id))];
}

export interface CloudSourcesOptions {
  devices?: () => VesselDevice[];
  vesselId?: () => string | null;
  armed?: () => ArmedWatch;
  subscribe?: typeof onFeedSnapshot;
  now?: () => number;
}

const SOURCES: readonly string[] = ['cradlepoint', 'peplink', 'glinet', 'starlink', 'nmea'];

export function startCloudGpsSources(options: CloudSourcesOptions = {}): () => void {
  const devices = options.devices ?? (() => routerVessel().devices());
  const vesselId = options.vesselId ?? (() => routerVessel().activeVesselId());
  const armed = options.armed ?? (() => 'none' as const);
  const subscribe = options.subscribe ?? onFeedSnapshot;
  const now = options.now ?? Date.now;
  let key = '';
  let stops: (() => void)[] = [];
  let fixes = new Map<string, CloudFix>();
  let sources: VesselDevice[] = [];

  const apply = () => {
    const primary = sources.find((source) => source.gpsPrimary === true)?.id ?? null;
    const chosen = chooseCloudFix(fixes, primary, now(), armed());
    if (!chosen) return;
    const current = readVesselLocation();
    if (current && current.ts >= chosen.fix.at) return;
    const source = sources.find((s) => s.id === chosen.id);
    const kind = source ? sourceKindOf(source) || String(source.netVendor ?? '') : '';
    const {at, ...position} = chosen.fix;
    writeVesselLocation({...position, ts: at, src: (SOURCES.includes(kind) ? kind : 'glinet') as LocationSource});
  };

  const refresh = () => {
    const vid = vesselId();
    const next = vid ? cloudReadSources(devices()) : [];
    const nextKey = `${vid}|${next.map((s) => s.id).join(',')}`;
    sources = next;
    if (nextKey === key) return;
    key = nextKey;
    for (const stop of stops) stop();
    fixes = new Map();
    stops = next.map((source) =>
      subscribe(`vehicles/${vid}/sensorState/${source.id}`, (snapshot) => {
        const fix = cloudFixOf(snapshot.data());
        if (!fix) return;
        fixes.set(source.id, fix);
        apply();
      }),
    );
  };

  refresh();
  const unlisten = onWindowEvent('settings_updated', refresh);
  return () => {
    unlisten();
    for (const stop of stops) stop();
    stops = [];
    key = '';
  };
}
