// How a vessel and a person appear to others, in the cloud: the vessel's profile and card, its
// visibility, photos, pairing codes and pairing by code or link, and the vessel's status page with
// its view tickets.

import {config} from '../../base/config';
import {asFiniteNumber, isRecord, type JsonRecord} from '../../base/json';
import {CloudBinaryError, cloudDownload, cloudUpload} from '../../cloud/cloud_binary';
import {CLIENT_CODES, type CloudCallOptions, CloudWriteError, cloudWrite} from '../../cloud/cloud_write';
import {type ImageTools, prepareImage} from './image_prep';
import {isPairToken, isStatusToken, STATUS_TOKEN} from './link_tokens';

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const q = encodeURIComponent;

export class ProfileError extends Error {
  override name = 'ProfileError';

  constructor(
    message: string,
    /** The server could not be reached at all. */
    readonly unreachable = false,
  ) {
    super(message);
  }
}

/** A refusal as the profile calls word it: the service's error, else "HTTP {status}". */
function worded(reason: unknown): ProfileError {
  if (reason instanceof CloudWriteError) {
    if (reason.code === CLIENT_CODES.unreachable) return new ProfileError('could not reach the server', true);
    if (reason.code === CLIENT_CODES.noAuth) return new ProfileError('not signed in');
    if (reason.code === CLIENT_CODES.malformedError) return new ProfileError(`HTTP ${reason.status}`);
    return new ProfileError(reason.message);
  }
  return reason instanceof ProfileError ? reason : new ProfileError(String(reason));
}

async function call(path: string, body?: unknown, method = 'POST', options: CloudCallOptions = {}): Promise<unknown> {
  try {
    return await cloudWrite(path, body, {method}, options);
  } catch (reason) {
    throw worded(reason);
  }
}

// ---- the vessel profile

export const VISIBILITIES = ['private', 'radius', 'public'] as const;
export type Visibility = (typeof VISIBILITIES)[number];
export const RADII = [1, 2, 5, 10, 25, 50] as const;
export const ALLOW_FROM = ['friends', 'radius', 'anyone', 'nobody'] as const;
export type AllowFrom = (typeof ALLOW_FROM)[number];

export interface VesselProfile {
  publicName: string;
  homePort: string;
  vesselType: string;
  loa: string;
  messagingName: string;
  hasPhoto: boolean;
  visibility: Visibility;
  radiusMiles: number;
  allowMessagesFrom: AllowFrom;
  messagingRadiusMiles: number;
  disableExternalVessel: boolean;
  messagingCrewOnly: boolean;
  messagingAllOff: boolean;
  allowDm: boolean;
}

export const PROFILE_LIMITS = {publicName: 40, homePort: 60, vesselType: 40, loa: 16, messagingName: 32} as const;

const radius = (value: unknown) => ((RADII as readonly unknown[]).includes(value) ? (value as number) : 1);

export function readVesselProfile(data: unknown): VesselProfile {
  const p = isRecord(data) ? data : {};
  const cut = (key: keyof typeof PROFILE_LIMITS) => text(p[key]).slice(0, PROFILE_LIMITS[key]);
  return {
    publicName: cut('publicName'),
    homePort: cut('homePort'),
    vesselType: cut('vesselType'),
    loa: cut('loa'),
    messagingName: cut('messagingName'),
    hasPhoto: p.hasPhoto === true,
    visibility: (VISIBILITIES as readonly unknown[]).includes(p.visibility) ? (p.visibility as Visibility) : 'private',
    radiusMiles: radius(p.radiusMiles),
    allowMessagesFrom: (ALLOW_FROM as readonly unknown[]).includes(p.allowMessagesFrom)
      ? (p.allowMessagesFrom as AllowFrom)
      : 'friends',
    messagingRadiusMiles: radius(p.messagingRadiusMiles),
    disableExternalVessel: p.disableExternalVessel === true,
    messagingCrewOnly: p.messagingCrewOnly === true,
    messagingAllOff: p.messagingAllOff === true,
    allowDm: p.allowDm === true,
  };
}

/** The profile; its defaults when it cannot be read. */
/**
 * The vessel's profile; a vessel that has none yet reads as the defaults. Any other failure is
 * thrown: shown as the defaults, a later Save would write them over the real profile.
 */
export async function loadVesselProfile(vid: string, options: CloudCallOptions = {}): Promise<VesselProfile> {
  try {
    const answer = await cloudWrite(`/api/vessel/profile?vid=${q(vid)}`, undefined, {method: 'GET'}, options);
    return readVesselProfile(isRecord(answer) && isRecord(answer.profile) ? answer.profile : answer);
  } catch (reason) {
    if (reason instanceof CloudWriteError && reason.status === 404) return readVesselProfile({});
    throw reason;
  }
}

export async function saveVesselProfile(
  vid: string,
  fields: Partial<VesselProfile>,
  options: CloudCallOptions = {},
): Promise<void> {
  try {
    await cloudWrite('/api/vessel/profile', {vid, ...fields}, {}, options);
  } catch (reason) {
    if (reason instanceof CloudWriteError && reason.status > 0)
      throw new ProfileError(`Save failed (${reason.status})`);
    throw worded(reason);
  }
}

export interface VesselCard {
  publicName: string;
  homePort: string;
  vesselType: string;
  loa: string;
  hasPhoto: boolean;
}

/** "trawler · 34 ft · Newport, RI": the card's type, length and home port that are not empty. */
export const cardLine = (card: VesselCard) =>
  [card.vesselType, card.loa, card.homePort].filter((t) => t !== '').join(' · ');

export async function loadVesselCard(
  vid: string,
  asVid: string,
  options: CloudCallOptions = {},
): Promise<VesselCard | null> {
  try {
    const answer = await cloudWrite(
      `/api/vessel/card?vid=${q(vid)}&as=${q(asVid)}`,
      undefined,
      {method: 'GET'},
      options,
    );
    const c = isRecord(answer) && isRecord(answer.card) ? answer.card : answer;
    if (!isRecord(c)) return null;
    return {
      publicName: text(c.publicName),
      homePort: text(c.homePort),
      vesselType: text(c.vesselType),
      loa: text(c.loa),
      hasPhoto: c.hasPhoto === true,
    };
  } catch {
    return null;
  }
}

export async function setVisibility(
  vid: string,
  visibility: Visibility,
  radiusMiles: number,
  options: CloudCallOptions = {},
): Promise<void> {
  await call(
    '/api/location/discovery/opt-in',
    {vid, discoverable: visibility !== 'private', visibility, radiusMiles},
    'POST',
    options,
  );
}

export async function savePersonProfile(
  fields: {messagingName?: string; socialAllowDm?: boolean},
  options: CloudCallOptions = {},
): Promise<void> {
  const body: JsonRecord = {};
  if (fields.messagingName !== undefined) body.messagingName = fields.messagingName.trim().slice(0, 40);
  if (fields.socialAllowDm !== undefined) body.socialAllowDm = fields.socialAllowDm;
  if (Object.keys(body).length === 0) throw new ProfileError('Could not save.');
  await call('/api/me', body, 'PATCH', options);
}

// ---- pairing

export interface PairingCode {
  code: string;
  /** An https link carrying the token in `pair`; "" when the answer had none. */
  pairUrl: string;
  expiresAt: number | null;
}

function readCode(answer: unknown): PairingCode {
  const a = isRecord(answer) ? answer : {};
  const code = text(a.code);
  if (code.length < 4) throw new ProfileError('Something went wrong.');
  let pairUrl = '';
  try {
    const url = new URL(text(a.pairUrl));
    if (url.protocol === 'https:' && isPairToken(url.searchParams.get('pair'))) pairUrl = url.href;
  } catch {
    // No link: the bare code is shown.
  }
  return {code, pairUrl, expiresAt: asFiniteNumber(a.expiresAt)};
}

export async function vesselPairingCode(vid: string, rotate: boolean, options: CloudCallOptions = {}) {
  return readCode(await call('/api/friends/pairing-code', {vid, rotate}, 'POST', options));
}

export async function personPairingCode(rotate: boolean, options: CloudCallOptions = {}) {
  return readCode(await call('/api/person/pairing-code', {rotate}, 'POST', options));
}

async function pair(body: JsonRecord, options: CloudCallOptions): Promise<boolean> {
  const answer = await call('/api/friends/pair', body, 'POST', options);
  return isRecord(answer) && answer.invited === true;
}

export const pairByCode = (vid: string, code: string, options: CloudCallOptions = {}) =>
  pair({vid, code: code.trim().toUpperCase()}, options);
export const pairByToken = (vid: string, token: string, options: CloudCallOptions = {}) => pair({vid, token}, options);

export async function resolvePairToken(
  token: string,
  options: CloudCallOptions = {},
): Promise<{kind: 'person' | 'vessel'; self: boolean}> {
  const answer = await call('/api/friends/pair/resolve', {token}, 'POST', options);
  const a = isRecord(answer) ? answer : {};
  return {kind: a.kind === 'person' ? 'person' : 'vessel', self: a.self === true};
}

// ---- the status page

export const STATUS_FIELDS = ['position', 'lastSeen', 'name', 'photo'] as const;
export const STATUS_AUDIENCES = ['friends', 'marina', 'public'] as const;
export type StatusField = (typeof STATUS_FIELDS)[number];
export type StatusAudience = (typeof STATUS_AUDIENCES)[number];
export type Audiences = Record<StatusField, Record<StatusAudience, boolean>>;

export const FIELD_LABELS: Record<StatusField, string> = {
  position: 'Position',
  lastSeen: 'Last seen',
  name: 'Vessel name',
  photo: 'Photo',
};
export const AUDIENCE_LABELS: Record<StatusAudience, string> = {
  friends: 'Friends',
  marina: 'Home marina',
  public: 'Public',
};

export interface StatusPage {
  token: string | null;
  url: string;
  audiences: Audiences;
}

export function readAudiences(value: unknown): Audiences {
  const v = isRecord(value) ? value : {};
  const grid = {} as Audiences;
  for (const field of STATUS_FIELDS) {
    const row = isRecord(v[field]) ? (v[field] as JsonRecord) : {};
    grid[field] = {friends: row.friends === true, marina: row.marina === true, public: row.public === true};
  }
  return grid;
}

/** The page shows where the boat is (position or last seen) to some audience. */
export const publishesLocation = (a: Audiences) =>
  STATUS_AUDIENCES.some((audience) => a.position[audience] || a.lastSeen[audience]);

function readStatusPage(answer: unknown): StatusPage {
  const a = isRecord(answer) ? answer : {};
  const token = text(a.token);
  return {token: STATUS_TOKEN.test(token) ? token : null, url: text(a.url), audiences: readAudiences(a.audiences)};
}

export async function loadStatusPage(vid: string, options: CloudCallOptions = {}): Promise<StatusPage> {
  if (vid === '') throw new ProfileError('no vid');
  return readStatusPage(await call(`/api/vessel/status-page?vid=${q(vid)}`, undefined, 'GET', options));
}

export async function saveStatusPage(vid: string, audiences: Audiences, options: CloudCallOptions = {}) {
  if (vid === '') throw new ProfileError('no vid');
  return readStatusPage(await call('/api/vessel/status-page', {vid, audiences}, 'PUT', options));
}

export async function resetStatusPage(vid: string, options: CloudCallOptions = {}) {
  if (vid === '') throw new ProfileError('no vid');
  return readStatusPage(await call('/api/vessel/status-page/reset', {vid}, 'POST', options));
}

/** A ticket to open a status page; refused unless it leads to the status-page host's "/s/" pages. */
export async function statusPageViewTicket(
  token: string,
  {statusPageUrl = config.community.statusPageUrl, ...options}: CloudCallOptions & {statusPageUrl?: string} = {},
): Promise<{ticket: string; expiresAt: number | null; url: string}> {
  if (!isStatusToken(token)) throw new ProfileError('bad token');
  const answer = await call('/api/vessel/status-page/view-ticket', {token}, 'POST', options);
  const a = isRecord(answer) ? answer : {};
  const ticket = text(a.ticket);
  let url: URL | null = null;
  try {
    url = new URL(text(a.url));
  } catch {
    url = null;
  }
  const host = statusPageUrl === '' ? null : new URL(statusPageUrl).host;
  if (ticket === '' || !url || url.protocol !== 'https:' || url.host !== host || !url.pathname.startsWith('/s/')) {
    throw new ProfileError('unexpected response');
  }
  return {ticket, expiresAt: asFiniteNumber(a.expiresAt), url: url.href};
}

// ---- photos

export const PHOTO_TYPES = 'image/jpeg,image/png,image/webp';

export async function uploadVesselPhoto(
  vid: string,
  file: Blob,
  {tools, ...options}: CloudCallOptions & {tools?: ImageTools} = {},
): Promise<void> {
  const jpeg = await prepareImage(file, tools);
  try {
    await cloudUpload(`/api/vessel/photo?vid=${q(vid)}`, jpeg, 'image/jpeg', options);
  } catch (reason) {
    if (reason instanceof CloudBinaryError && reason.status > 0)
      throw new ProfileError(`Upload failed (${reason.status})`);
    throw new ProfileError('Could not upload that image.');
  }
}

export async function uploadPersonPhoto(
  file: Blob,
  {tools, ...options}: CloudCallOptions & {tools?: ImageTools} = {},
): Promise<void> {
  const jpeg = await prepareImage(file, tools);
  try {
    await cloudUpload('/api/person/photo', jpeg, jpeg.type || 'image/jpeg', options);
  } catch (reason) {
    if (reason instanceof CloudBinaryError && reason.status > 0)
      throw new ProfileError(`Upload failed (${reason.status})`);
    throw new ProfileError('Could not upload that image.');
  }
  forgetPersonPhotos();
}

// A person's photo is read once per app run; the object address stays valid as long as the page.
const personPhotos = new Map<string, Promise<string | null>>();

export function forgetPersonPhotos(): void {
  personPhotos.clear();
}

export function personPhoto(uid: string, options: CloudCallOptions = {}): Promise<string | null> {
  let photo = personPhotos.get(uid);
  if (!photo) {
    photo = cloudDownload(`/api/person/photo?uid=${q(uid)}`, options)
      .then((blob) => (blob ? URL.createObjectURL(blob) : null))
      .catch(() => null);
    personPhotos.set(uid, photo);
  }
  return photo;
}

export async function vesselPhoto(vid: string, asVid: string, options: CloudCallOptions = {}): Promise<string | null> {
  try {
    const blob = await cloudDownload(`/api/vessel/photo?vid=${q(vid)}&as=${q(asVid)}`, options);
    return blob ? URL.createObjectURL(blob) : null;
  } catch {
    return null;
  }
}
