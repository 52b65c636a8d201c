// Marinas and docks as the Home Port segment reads them: places, posts and the board's order,
// events and their RSVPs, leaving a place, the marina's view of the vessel's alarms, marina
// requests and Home Stations.

import {asFiniteNumber, asList, isRecord, type JsonRecord} from '../../base/json';
import {type BlockSet, isBlocked} from '../messaging/messaging_model';

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const texts = (value: unknown) => asList(value).filter((v): v is string => typeof v === 'string');
const time = (value: unknown) => asFiniteNumber(value) ?? 0;
const record = (value: unknown): Record<string, string> => {
  const out: Record<string, string> = {};
  if (isRecord(value)) for (const [k, v] of Object.entries(value)) if (typeof v === 'string') out[k] = v;
  return out;
};

/** "1 vessel", "2 vessels". */
export const count = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

export type PlaceKind = 'marina' | 'dock';

export interface Place {
  kind: PlaceKind;
  id: string;
  label: string;
  marinaId: string;
  marinaName: string;
  vehicleIds: string[];
  adminVids: string[];
  facilityUids: string[];
  slips: Record<string, string>;
  located: boolean;
  names: Record<string, string>;
  vessels: number;
  transientWelcome: boolean;
}

export function readPlace(kind: PlaceKind, id: string, data: JsonRecord): Place {
  const vehicleIds = texts(data.vehicleIds);
  return {
    kind,
    id,
    label: text(kind === 'marina' ? data.name : data.dockLabel),
    marinaId: kind === 'marina' ? id : text(data.marinaId),
    marinaName: kind === 'marina' ? text(data.name) : text(data.marinaName),
    vehicleIds,
    adminVids: texts(data.adminVids),
    facilityUids: texts(data.facilityUids),
    slips: record(data.slips),
    located: asFiniteNumber(data.lat) !== null && asFiniteNumber(data.lon) !== null,
    names: record(data.names),
    vessels: asFiniteNumber(data.vessels) ?? vehicleIds.length,
    transientWelcome: kind === 'marina' && data.transientWelcome === true,
  };
}

/** "{marina} · {dock}", either alone when the other is empty, "Unnamed dock" when both are. */
export function dockName(marina: string, dock: string): string {
  if (marina && dock) return `${marina} · ${dock}`;
  return marina || dock || 'Unnamed dock';
}

export const placeName = (place: Place) =>
  place.kind === 'dock' ? dockName(place.marinaName, place.label) : place.label;
export const placeThreadId = (place: Place) => `group_${place.kind}_${place.id}`;

// ---- posts and the board

export const POST_KINDS = ['post', 'notice', 'arrival', 'departure', 'weather', 'event'] as const;
export type PostKind = (typeof POST_KINDS)[number];

export interface Post {
  id: string;
  kind: PostKind;
  body: string;
  authorVehicleId: string;
  authorUid: string;
  vesselName: string;
  userName: string;
  createdAt: number;
  pinned: boolean;
  urgent: boolean;
  eventId: string;
}

export function readPost(id: string, data: JsonRecord): Post {
  return {
    id,
    kind: (POST_KINDS as readonly unknown[]).includes(data.kind) ? (data.kind as PostKind) : 'post',
    body: text(data.body),
    authorVehicleId: text(data.authorVehicleId),
    authorUid: text(data.authorUid),
    vesselName: text(data.vesselName),
    userName: text(data.userName),
    createdAt: time(data.createdAt),
    pinned: data.pinned === true,
    urgent: data.urgent === true,
    eventId: text(data.eventId),
  };
}

export const FRESH_NOTICE_MS = 72 * 3600_000;

export interface Board {
  posts: Post[];
  /** The post the separator "new since you looked" stands above; null for none. */
  separatorBefore: string | null;
}

/**
 * Urgent fresh notices first, then pinned posts, then fresh notices, each newest first; the rest
 * below, newest first. Posts by blocked senders are left out unless urgent.
 */
export function boardOrder(all: readonly Post[], now: number, lastSeen: number, blocks: BlockSet): Board {
  const posts = all.filter((p) => !isBlocked(blocks, {uid: p.authorUid, vid: p.authorVehicleId, urgent: p.urgent}));
  const fresh = (p: Post) => p.kind === 'notice' && now - p.createdAt < FRESH_NOTICE_MS;
  const newest = (a: Post, b: Post) => b.createdAt - a.createdAt;
  const groups = [
    posts.filter((p) => fresh(p) && p.urgent),
    posts.filter((p) => !(fresh(p) && p.urgent) && p.pinned),
    posts.filter((p) => fresh(p) && !p.urgent && !p.pinned),
  ].map((g) => g.sort(newest));
  const placed = new Set(groups.flat().map((p) => p.id));
  const rest = posts.filter((p) => !placed.has(p.id)).sort(newest);
  const top = groups.flat();
  const firstOld = rest.findIndex((p) => p.createdAt <= lastSeen);
  const newerAbove = [...top, ...rest.slice(0, Math.max(0, firstOld))].some((p) => p.createdAt > lastSeen);
  return {
    posts: [...top, ...rest],
    separatorBefore: firstOld >= 0 && newerAbove ? (rest[firstOld] as Post).id : null,
  };
}

export const POST_LIMIT = 1000;

// ---- events

export interface PlaceEvent {
  id: string;
  title: string;
  body: string;
  kind: string;
  startAt: number | null;
  endAt: number | null;
  allDay: boolean;
  location: string;
  rsvp: boolean;
  capacity: number | null;
  rsvpVessels: number;
  rsvpHeadcount: number;
  cancelled: boolean;
  postId: string;
}

export function readEvent(id: string, data: JsonRecord): PlaceEvent {
  return {
    id,
    title: text(data.title),
    body: text(data.body),
    kind: text(data.kind) || 'other',
    startAt: asFiniteNumber(data.startAt),
    endAt: asFiniteNumber(data.endAt),
    allDay: data.allDay === true,
    location: text(data.location),
    rsvp: data.rsvp === true,
    capacity: asFiniteNumber(data.capacity),
    rsvpVessels: time(data.rsvpVessels),
    rsvpHeadcount: time(data.rsvpHeadcount),
    cancelled: asFiniteNumber(data.cancelledAt) !== null,
    postId: text(data.postId),
  };
}

/** At `endAt`, else 24 h after the start when all-day, else at the start. */
export function eventEnd(event: PlaceEvent): number | null {
  if (event.endAt !== null) return event.endAt;
  if (event.startAt === null) return null;
  return event.allDay ? event.startAt + 24 * 3600_000 : event.startAt;
}

/** Up to 3 events not cancelled, with a start and not ended, earliest first. */
export function upcomingEvents(events: readonly PlaceEvent[], now: number): PlaceEvent[] {
  return events
    .filter((e) => !e.cancelled && e.startAt !== null && (eventEnd(e) as number) > now)
    .sort((a, b) => (a.startAt as number) - (b.startAt as number))
    .slice(0, 3);
}

export const MAX_PARTY = 20;

/** The most people the vessel may bring: 20, or what the capacity leaves beside the others. */
export function rsvpMax(event: PlaceEvent, mine: number): number {
  if (event.capacity === null) return MAX_PARTY;
  const others = event.rsvpHeadcount - mine;
  return Math.max(0, Math.min(MAX_PARTY, event.capacity - others));
}

export function rsvpSummary(event: PlaceEvent): string {
  if (event.rsvpVessels === 0 && event.rsvpHeadcount === 0) {
    return `No RSVPs yet${event.capacity !== null ? ` · ${event.capacity} places` : ''}`;
  }
  const going = `${count(event.rsvpVessels, 'boat')} · ${count(event.rsvpHeadcount, 'person', 'people')} going`;
  return event.capacity !== null ? `${going} · ${event.rsvpHeadcount} of ${event.capacity} places taken` : going;
}

// ---- leaving

/** Why the vessel cannot leave this marina now; null when it can. */
export function leaveMarinaProblem(marina: Place, myDocks: readonly Place[]): string | null {
  const dock = myDocks.find((d) => d.marinaId === marina.id);
  if (!dock) return null;
  return `To leave ${marina.label}, leave ${dock.label || placeName(dock)} first — it is part of this marina.`;
}

// ---- the marina's view of the vessel's alarms

export const SHAREABLE = [
  'flood',
  'shore_power',
  'battery',
  'security',
  'security_zone',
  'anchor',
  'health',
  'presence',
] as const;
export type Shareable = (typeof SHAREABLE)[number];

export const shareableOf = (value: unknown): Shareable[] => SHAREABLE.filter((c) => asList(value).includes(c));

export type SharingChange = 'none' | 'revoke' | 'grant';

export function sharingChange(
  saved: readonly Shareable[],
  pending: readonly Shareable[],
  deviceHealthDecided: boolean,
): SharingChange {
  const same = saved.length === pending.length && saved.every((c) => pending.includes(c));
  if (same && !deviceHealthDecided) return 'none';
  if (pending.length === 0) return 'revoke';
  return 'grant';
}

// ---- marina requests

export interface MarinaRequest {
  name: string;
  city: string;
  region: string;
  website: string;
  phone: string;
  notes: string;
  directoryRef?: string;
  lat?: number;
  lon?: number;
}

export function marinaRequestProblem(r: MarinaRequest): string | null {
  const name = r.name.trim();
  if (name.length < 3) return 'Enter the marina’s name.';
  if (name.length > 60) return 'The marina’s name can be at most 60 characters.';
  if (r.directoryRef !== undefined && !/^osm:(node|way|relation):\d+$/.test(r.directoryRef)) {
    return 'That directory entry is not valid.';
  }
  if (r.city.trim() === '' && r.region.trim() === '') return 'Enter the city or the state / region, so we can find it.';
  if (r.city.trim().length > 80) return 'City can be at most 80 characters.';
  if (r.region.trim().length > 80) return 'State / region can be at most 80 characters.';
  if (r.website.trim().length > 200) return 'Website can be at most 200 characters.';
  if (r.phone.trim().length > 40) return 'Phone can be at most 40 characters.';
  if (r.notes.trim().length > 1000) return 'Notes can be at most 1000 characters.';
  const hasLat = r.lat !== undefined;
  const hasLon = r.lon !== undefined;
  if (hasLat !== hasLon || (hasLat && !(Number.isFinite(r.lat) && Number.isFinite(r.lon)))) {
    return 'That position is not valid.';
  }
  return null;
}

// ---- Home Stations

export const STATION_ERRORS: Record<string, string> = {
  station_not_found: 'That station is no longer available.',
  station_private: 'That station is private.',
};

export function stationError(code: string, status: number): string {
  if (STATION_ERRORS[code]) return STATION_ERRORS[code] as string;
  if (status === 403) return 'Only the vessel’s owner or a co-owner can change this.';
  return 'Could not save that.';
}
