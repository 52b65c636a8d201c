// Profiles, pairing and status pages: the vessel's profile and visibility, vessels' and people's
// photos, pairing codes with their links and tokens (a token resolves to its owner: a vessel, or a
// person), pairing by code or token, and the vessel's status page with its audiences, link and view
// tickets. Crew of a vessel (its allowedUsers) change it; a test reads what was stored through
// `profilesState`.

import {asList, isRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure, Reply, Takeover} from '../reply';
import type {FakeCloud, Route} from '../server';

export interface PairingRecord {
  code: string;
  token: string;
  /** The vessel it belongs to, or the person. */
  vid?: string;
  uid?: string;
}

export interface ProfilesState {
  profiles: Map<string, JsonRecord>;
  visibility: JsonRecord[];
  codes: PairingRecord[];
  /** Pairing requests sent: from vessel, to the code's owner. */
  paired: {fromVid: string; to: PairingRecord}[];
  statusPages: Map<string, {token: string | null; audiences: JsonRecord}>;
  /** The host view tickets lead to. */
  ticketHost: string;
  uploads: {path: string; contentType: string; bytes: number}[];
  /** Vessel photos by vid, and the reads of them: which photo, as seen from which vessel. */
  photos: Map<string, {contentType: string; bytes: Uint8Array}>;
  photoReads: {vid: string; as: string}[];
  /** People's photos by uid. */
  personPhotos: Map<string, {contentType: string; bytes: Uint8Array}>;
  nextId: number;
}

export const profilesState = (cloud: FakeCloud) =>
  cloud.area<ProfilesState>('profiles', () => ({
    profiles: new Map(),
    visibility: [],
    codes: [],
    paired: [],
    statusPages: new Map(),
    ticketHost: 'https://status.example.test',
    uploads: [],
    photos: new Map(),
    photoReads: [],
    personPhotos: new Map(),
    nextId: 1,
  }));

const bodyOf = (body: unknown): JsonRecord => (isRecord(body) ? body : {});

function crew(cloud: FakeCloud, uid: string, vid: unknown): string {
  if (typeof vid !== 'string' || vid === '') throw new CloudFailure(400, 'bad_request', 'no vid');
  const doc = cloud.documents.peek(uid, `vehicles/${vid}`);
  if (!doc || !asList(doc.allowedUsers).includes(uid)) {
    throw new CloudFailure(403, 'forbidden', 'You are not crew on this vessel.');
  }
  return vid;
}

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
const b32 = 'abcdefghijklmnopqrstuvwxyz234567';

function newToken(state: ProfilesState): string {
  const n = state.nextId++;
  return Array.from({length: 22}, (_, i) => ALPHABET[(n * 7 + i * 13) % ALPHABET.length]).join('');
}

const statusToken = (n: number) => Array.from({length: 32}, (_, i) => b32[(n + i) % 32]).join('');

/** Seeds a pairing code of a vessel or a person; answers its token. */
export function seedPairingCode(cloud: FakeCloud, owner: {vid?: string; uid?: string}, code = 'SE4G'): string {
  const state = profilesState(cloud);
  const token = newToken(state);
  state.codes.push({code, token, ...owner});
  return token;
}

function issue(cloud: FakeCloud, owner: {vid?: string; uid?: string}, rotate: boolean): JsonRecord {
  const state = profilesState(cloud);
  const known = state.codes.findIndex((c) => (owner.vid ? c.vid === owner.vid : c.uid === owner.uid));
  if (known >= 0 && rotate) state.codes.splice(known, 1);
  let record = known >= 0 && !rotate ? state.codes[known] : undefined;
  if (!record) {
    record = {code: `K${state.nextId}X${owner.vid ? 'V' : 'P'}`, token: newToken(state), ...owner};
    state.codes.push(record);
  }
  return {
    code: record.code,
    pairUrl: `https://app.example.test/?pair=${record.token}`,
    expiresAt: Date.now() + 7 * 864e5,
  };
}

function pageOf(state: ProfilesState, vid: string) {
  let page = state.statusPages.get(vid);
  if (!page) {
    page = {token: null, audiences: {}};
    state.statusPages.set(vid, page);
  }
  return page;
}

const anyOn = (audiences: JsonRecord) =>
  Object.values(audiences).some((row) => isRecord(row) && Object.values(row).some((v) => v === true));

function pageAnswer(state: ProfilesState, vid: string): JsonRecord {
  const page = pageOf(state, vid);
  return {
    token: page.token,
    url: page.token ? `${state.ticketHost}/s/${page.token}` : '',
    audiences: page.audiences,
  };
}

function photoAnswer(photo: {contentType: string; bytes: Uint8Array} | undefined) {
  if (!photo) return new Reply(404, {code: 'not_found', error: 'No photo.'});
  return new Takeover((response) => {
    response.writeHead(200, {'Content-Type': photo.contentType, 'Content-Length': photo.bytes.length});
    response.end(photo.bytes);
  });
}

export const routes: Route[] = [
  // Another vessel's card and photo, as the vessel `as` sees them: here every vessel sees them.
  {
    method: 'GET',
    path: '/api/vessel/card',
    handle: ({query}, cloud) => {
      const state = profilesState(cloud);
      const vid = query.get('vid') ?? '';
      const profile = state.profiles.get(vid);
      if (!profile) return new Reply(404, {code: 'not_found', error: 'No such vessel.'});
      const card: JsonRecord = {hasPhoto: state.photos.has(vid)};
      for (const field of ['publicName', 'homePort', 'vesselType', 'loa']) card[field] = profile[field] ?? '';
      return {card};
    },
  },
  {
    method: 'GET',
    path: '/api/vessel/photo',
    handle: ({query}, cloud) => {
      const state = profilesState(cloud);
      const vid = query.get('vid') ?? '';
      state.photoReads.push({vid, as: query.get('as') ?? ''});
      return photoAnswer(state.photos.get(vid));
    },
  },
  // A person's photo: any signed-in user sees it.
  {
    method: 'GET',
    path: '/api/person/photo',
    handle: ({query}, cloud) => photoAnswer(profilesState(cloud).personPhotos.get(query.get('uid') ?? '')),
  },
  {
    method: 'GET',
    path: '/api/vessel/profile',
    handle: ({uid, query}, cloud) => {
      const vid = crew(cloud, uid, query.get('vid'));
      return {profile: profilesState(cloud).profiles.get(vid) ?? {}};
    },
  },
  {
    method: 'POST',
    path: '/api/vessel/profile',
    handle: ({uid, body}, cloud) => {
      const {vid, ...fields} = bodyOf(body);
      const id = crew(cloud, uid, vid);
      const profiles = profilesState(cloud).profiles;
      profiles.set(id, {...(profiles.get(id) ?? {}), ...fields});
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/location/discovery/opt-in',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crew(cloud, uid, request.vid);
      profilesState(cloud).visibility.push(request);
      const profiles = profilesState(cloud).profiles;
      profiles.set(vid, {
        ...(profiles.get(vid) ?? {}),
        visibility: request.visibility,
        radiusMiles: request.radiusMiles,
      });
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/friends/pairing-code',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      return issue(cloud, {vid: crew(cloud, uid, request.vid)}, request.rotate === true);
    },
  },
  {
    method: 'POST',
    path: '/api/person/pairing-code',
    handle: ({uid, body}, cloud) => issue(cloud, {uid}, bodyOf(body).rotate === true),
  },
  {
    method: 'POST',
    path: '/api/friends/pair/resolve',
    handle: ({uid, body}, cloud) => {
      const record = profilesState(cloud).codes.find((c) => c.token === bodyOf(body).token);
      if (!record) throw new CloudFailure(404, 'not_found', 'That pairing link isn’t valid.');
      const own = record.uid === uid || (record.vid !== undefined && crewOf(cloud, uid, record.vid));
      return {kind: record.uid ? 'person' : 'vessel', self: own};
    },
  },
  {
    method: 'POST',
    path: '/api/friends/pair',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crew(cloud, uid, request.vid);
      const state = profilesState(cloud);
      const record = state.codes.find((c) =>
        request.token !== undefined ? c.token === request.token : c.code === request.code,
      );
      if (!record) throw new CloudFailure(404, 'not_found', 'That code isn’t right.');
      state.paired.push({fromVid: vid, to: record});
      return {invited: true};
    },
  },
  {
    method: 'GET',
    path: '/api/vessel/status-page',
    handle: ({uid, query}, cloud) => pageAnswer(profilesState(cloud), crew(cloud, uid, query.get('vid'))),
  },
  {
    method: 'PUT',
    path: '/api/vessel/status-page',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crew(cloud, uid, request.vid);
      const state = profilesState(cloud);
      const page = pageOf(state, vid);
      page.audiences = isRecord(request.audiences) ? request.audiences : {};
      if (!page.token && anyOn(page.audiences)) page.token = statusToken(state.nextId++);
      return pageAnswer(state, vid);
    },
  },
  {
    method: 'POST',
    path: '/api/vessel/status-page/reset',
    handle: ({uid, body}, cloud) => {
      const vid = crew(cloud, uid, bodyOf(body).vid);
      const state = profilesState(cloud);
      pageOf(state, vid).token = statusToken(state.nextId++);
      return pageAnswer(state, vid);
    },
  },
  {
    method: 'POST',
    path: '/api/vessel/status-page/view-ticket',
    handle: ({body}, cloud) => {
      const state = profilesState(cloud);
      const token = bodyOf(body).token;
      if (![...state.statusPages.values()].some((p) => p.token === token)) {
        throw new CloudFailure(404, 'not_found', 'That status page does not exist.');
      }
      return {
        ticket: `tk_${state.nextId++}`,
        expiresAt: Date.now() + 60_000,
        url: `${state.ticketHost}/s/${token}?t=1`,
      };
    },
  },
];

function crewOf(cloud: FakeCloud, uid: string, vid: string): boolean {
  const doc = cloud.documents.peek(uid, `vehicles/${vid}`);
  return doc !== null && asList(doc.allowedUsers).includes(uid);
}
