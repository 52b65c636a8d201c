// A hub on the virtual LAN, speaking the hub's routes as the real one answers them: member keys with
// their roles, the set-up window and bootstrap, a damaged configuration, the lite flavour (a
// router's agent), the status, logs, configuration, credential, routers and position source, its
// live position (held open while the caller has the newest revision), and the LinkTap valves it
// watches: their live state, the floods it holds and its closes for them, held open for a change,
// and their commands (an open refused during a flood unless it is deliberate).

import {asRecord, isRecord, type JsonRecord, parseJson} from '../base/json';
import type {LanDevice, LanReply, LanRequest} from './virtual_lan';

export type HubRole = 'owner' | 'admin' | 'coowner' | 'control' | 'monitor';

const COOWNER: HubRole[] = ['owner', 'coowner'];
const CONTROL: HubRole[] = ['owner', 'admin', 'coowner', 'control'];

const json = (status: number, body: unknown): LanReply => ({
  status,
  headers: {'content-type': 'application/json'},
  body: JSON.stringify(body),
});
const refuse = (status: number, error: string) => json(status, {error});

/** A revision or a wait as the hub reads one: digits (a "+" before them allowed), else not given. */
function wholeNumber(text: string | null): number | null {
  return text !== null && /^\+?\d+$/.test(text) ? Number(text) : null;
}

/** The newest fix as the hub holds it. */
export interface FakeHubFix {
  lat: number;
  lon: number;
  acc?: number;
  /** When the source took it, in milliseconds. */
  atMs: number;
  devId: string;
}

export interface FakeHubRouter extends JsonRecord {
  id: string;
  vendor: string;
}

export class FakeHub {
  /** Member keys the hub has synced, with their roles. */
  readonly keys = new Map<string, HubRole>();
  hubId = 'hub_fake0001';
  vid = '';
  name = '';
  token = '';
  heartbeatSecs = 60;
  enabled = true;
  webUiEnabled = true;
  version = '1.4.2';
  updateAvailable: string | null = null;
  /** The set-up window: the hub started under 15 minutes ago. */
  setupWindowOpen = true;
  configDamaged = false;
  /** A router's hub-lite agent, which answers a ping as one. */
  lite = false;
  capabilities = ['routers', 'sensors', 'gps_discover', 'web_ui_toggle'];
  logLines: string[] = [];
  logPath = 'C:\\ProgramData\\Saltwhistler\\hub\\hub.log';
  routers: FakeHubRouter[] = [];
  gps: JsonRecord | null = null;
  /** What `probe` and `add` learn of a router by its host; absent: the hub cannot reach it. */
  readonly reachable = new Map<string, JsonRecord>();
  discovered: JsonRecord[] = [];
  /** A sentence the next `apn` set refuses with (502). */
  refuseApn: string | null = null;
  apn: {mode: string; apn: string} = {mode: 'auto', apn: ''};
  readonly requests: LanRequest[] = [];
  updates = 0;
  /** The valves' entries of "/api/hub/linktap/state", as the hub sends them (texts). */
  valves: JsonRecord[] = [];
  valveRev = 1;
  /** Every valve command the hub accepted. */
  readonly valveCommands: JsonRecord[] = [];
  /** The LinkTap gateway's address the page gave; empty: the hub searches its networks. */
  linktapHost = '';
  /** The floods of "/api/hub/linktap/state", oldest first, as the hub sends them. */
  floods: JsonRecord[] = [];
  /** Its closes, by valve. */
  closes: JsonRecord[] = [];
  /** A refusal the next valve command gets instead of running. */
  refuseValve: {status: number; error: string} | null = null;
  private valveWaiters: (() => void)[] = [];
  /** The position revision: one more for each fix recorded, from 0 when the hub starts. */
  positionSeq = 0;
  /** The newest fix; null before the first of the run. */
  fix: FakeHubFix | null = null;
  private positionWaiters: (() => void)[] = [];
  /** The revisions the position long polls being held now named. */
  private readonly heldPositions: number[] = [];
  private heldWatchers: {seq: number; resolve: () => void}[] = [];
  /** The webhook secret the sensor ingest was armed with; empty: not armed. */
  shellySecret = '';
  /** The sleeping sensors the hub is asked to wire, with their state as a test sets it. */
  sensorJobs: JsonRecord[] = [];

  constructor(init: Partial<Pick<FakeHub, 'hubId' | 'vid' | 'token' | 'name' | 'version'>> = {}) {
    Object.assign(this, init);
  }

  /** Changes one valve's entry (adding it when new) and wakes the long polls. */
  setValve(devId: string, fields: JsonRecord): void {
    const at = this.valves.findIndex((v) => v.devId === devId);
    const next = {...(at >= 0 ? this.valves[at] : {}), devId, ...fields};
    if (at >= 0) this.valves[at] = next;
    else this.valves.push(next);
    this.moveValveRev();
  }

  /** Wakes the valves' long polls: every alarm change moves the same revision. */
  private moveValveRev(): void {
    this.valveRev++;
    const waiters = this.valveWaiters;
    this.valveWaiters = [];
    for (const wake of waiters) wake();
  }

  /** A sensor's wet report: a new flood, or one more report of its active one. Answers its id. */
  reportFlood(sensor: string, atMs: number, event = 'flood.alarm'): string {
    const active = this.floods.find((f) => f.sensor === sensor && f.state === 'active');
    if (active) {
      active.reports = Number(active.reports) + 1;
      active.lastMs = atMs;
    } else {
      const id = `fl_${(this.floods.length + 1).toString(16).padStart(16, '0')}`;
      this.floods.push({event, id, lastMs: atMs, reports: 1, sensor, sinceMs: atMs, state: 'active'});
    }
    this.moveValveRev();
    return String((active ?? this.floods[this.floods.length - 1])?.id);
  }

  /** The sensor's all-clear. */
  clearFlood(sensor: string, atMs: number, event = 'flood.alarm_off'): void {
    const active = this.floods.find((f) => f.sensor === sensor && f.state === 'active');
    if (!active) return;
    Object.assign(active, {state: 'cleared', clearedMs: atMs, clearedBy: event});
    this.moveValveRev();
  }

  /** Sets where the hub's close of a valve stands (fields as the hub sends them). */
  setClose(devId: string, fields: JsonRecord): void {
    const at = this.closes.findIndex((c) => c.devId === devId);
    const next = {...(at >= 0 ? this.closes[at] : {}), devId, ...fields};
    if (at >= 0) this.closes[at] = next;
    else this.closes.push(next);
    this.moveValveRev();
  }

  /** Records a fix, as a source's reading is: the revision moves on and every held poll answers. */
  recordFix(fix: FakeHubFix): void {
    this.fix = fix;
    this.positionSeq++;
    const waiters = this.positionWaiters;
    this.positionWaiters = [];
    for (const wake of waiters) wake();
  }

  /** Resolves once a live-position poll that named `seq` is being held open. */
  heldAt(seq: number): Promise<void> {
    if (this.heldPositions.includes(seq)) return Promise.resolve();
    return new Promise((resolve) => this.heldWatchers.push({seq, resolve}));
  }

  get registered(): boolean {
    return this.token !== '';
  }

  status(): JsonRecord {
    return {
      hubId: this.hubId,
      vid: this.vid,
      name: this.name,
      enabled: this.enabled,
      httpPort: 8722,
      registered: this.registered,
      version: this.version,
      platform: 'windows',
      uptimeSecs: 120,
      keysSynced: this.keys.size,
      configDamaged: this.configDamaged,
      ...(this.updateAvailable ? {updateAvailable: this.updateAvailable} : {}),
      webUiEnabled: this.webUiEnabled,
      ...(this.gps && typeof this.gps.host === 'string' && this.gps.host !== '' ? {gps: this.gpsView(this.gps)} : {}),
      capabilities: this.capabilities,
      heartbeatSecs: this.heartbeatSecs,
      shellyIngestArmed: this.shellySecret !== '',
    };
  }

  // The hub's view of its position source: what it was given, the password only as whether one is kept.
  private gpsView(gps: JsonRecord): JsonRecord {
    const {password, ...rest} = gps;
    return {...rest, hasPassword: typeof password === 'string' && password !== ''};
  }

  readonly device: LanDevice = (request) => {
    this.requests.push(request);
    const url = new URL(request.path, 'http://hub');
    if (request.method === 'GET' && url.pathname === '/api/hub/linktap/state') return this.valveState(request, url);
    if (request.method === 'GET' && url.pathname === '/api/hub/gps/live') return this.gpsLive(request, url);
    return this.answer(request);
  };

  /** The live position: held up to `wait` s (25 at most and by default) while `since` is current. */
  private async gpsLive(request: LanRequest, url: URL): Promise<LanReply> {
    if (!this.keys.has(request.headers['x-ovik-key'] ?? '')) return refuse(401, 'a member key is required');
    const since = wholeNumber(url.searchParams.get('since'));
    const wait = Math.min(25, wholeNumber(url.searchParams.get('wait')) ?? 25);
    if (since !== null && since === this.positionSeq && wait > 0) {
      this.heldPositions.push(since);
      const watchers = this.heldWatchers;
      this.heldWatchers = watchers.filter((watcher) => watcher.seq !== since);
      for (const watcher of watchers) if (watcher.seq === since) watcher.resolve();
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, wait * 1000);
        this.positionWaiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
      this.heldPositions.splice(this.heldPositions.indexOf(since), 1);
    }
    return json(200, this.livePosition(Date.now()));
  }

  // The hub's reply, its members in the order of their names.
  private livePosition(now: number): JsonRecord {
    if (!this.fix) return {fix: null, seq: this.positionSeq, state: 'unarmed'};
    const {lat, lon, acc, atMs, devId} = this.fix;
    return {
      distFromCenterM: null,
      fix: {
        acc: acc ?? null,
        devId,
        fixAgeS: Math.max(0, Math.floor((now - atMs) / 1000)),
        hdop: null,
        lat,
        lon,
        sats: null,
        sogKn: null,
      },
      inside: null,
      seq: this.positionSeq,
      state: 'unarmed',
      unreliable: false,
    };
  }

  /** The long poll of the valves' state: at once when `since` is not the current revision. */
  private async valveState(request: LanRequest, url: URL): Promise<LanReply> {
    if (!this.keys.has(request.headers['x-ovik-key'] ?? '')) return refuse(401, 'a member key is required');
    const since = url.searchParams.get('since');
    const wait = Math.min(60, Number(url.searchParams.get('wait') ?? 0) || 0);
    if (since !== null && Number(since) === this.valveRev && wait > 0) {
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, wait * 1000);
        this.valveWaiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
    return json(200, {closes: this.closes, floods: this.floods, rev: this.valveRev, valves: this.valves});
  }

  /** A call the cloud relays: the role comes with the call, not from a key. */
  relayed(method: string, path: string, body: unknown, role: HubRole): LanReply {
    this.requests.push({method, path, headers: {}, body: body === undefined ? '' : JSON.stringify(body)});
    return this.answer({method, path, headers: {}, body: body === undefined ? '' : JSON.stringify(body)}, role);
  }

  private answer(request: LanRequest, relayedRole?: HubRole): LanReply {
    const url = new URL(request.path, 'http://hub');
    const body = asRecord(parseJson(request.body));
    const route = `${request.method} ${url.pathname}`;
    if (route === 'GET /api/hub/ping') {
      return json(200, {
        ok: true,
        registered: this.registered,
        version: this.version,
        adoptable: !this.registered && !this.configDamaged && this.setupWindowOpen,
        configDamaged: this.configDamaged,
        ...(this.lite ? {lite: true} : {}),
      });
    }
    if (route === 'GET /api/hub/identity' || route === 'POST /api/hub/bootstrap') {
      if (!this.setupWindowOpen) return refuse(403, 'the setup window has closed — restart the hub to open it again');
      if (this.configDamaged) return refuse(409, 'the configuration file is damaged — repair or remove it first');
      if (this.registered) return refuse(409, 'this hub is already signed to a vessel');
      if (route === 'GET /api/hub/identity') return json(200, {hubId: this.hubId});
      if (typeof body.vid !== 'string' || !body.vid) return refuse(422, 'vid is required');
      if (typeof body.token !== 'string' || !body.token) return refuse(422, 'token is required');
      const heartbeat = body.heartbeatSecs === undefined ? 60 : Number(body.heartbeatSecs);
      if (!(heartbeat >= 15)) return refuse(422, 'heartbeatSecs must be at least 15');
      this.vid = body.vid;
      this.token = body.token;
      this.name = String(body.name ?? '').trim() || 'Hub';
      this.heartbeatSecs = heartbeat;
      return json(200, this.status());
    }
    if (!url.pathname.startsWith('/api/hub/')) return refuse(404, 'no such hub endpoint');
    const role = relayedRole ?? this.keys.get(request.headers['x-ovik-key'] ?? '');
    if (role === undefined) return refuse(401, 'missing or unknown API key');
    const needs = (roles: HubRole[], sentence: string) => (roles.includes(role) ? null : refuse(403, sentence));
    const coowner = (sentence: string) => needs(COOWNER, sentence);
    switch (route) {
      case 'GET /api/hub/status':
        return json(200, this.status());
      case 'GET /api/hub/logs':
        return (
          needs(CONTROL, 'reading the log needs control access or above') ??
          json(200, {path: this.logPath, lines: this.logLines.join('\r\n')})
        );
      case 'POST /api/hub/config': {
        const refused = coowner('changing the hub needs a co-owner or the owner');
        if (refused) return refused;
        if (body.name !== undefined) {
          if (typeof body.name !== 'string' || body.name.trim() === '') return refuse(422, 'name must not be empty');
          this.name = body.name.trim();
        }
        if (body.heartbeatSecs !== undefined) {
          if (!(Number(body.heartbeatSecs) >= 15)) return refuse(422, 'heartbeatSecs must be at least 15');
          this.heartbeatSecs = Number(body.heartbeatSecs);
        }
        if (typeof body.webUiEnabled === 'boolean') this.webUiEnabled = body.webUiEnabled;
        if (typeof body.enabled === 'boolean') this.enabled = body.enabled;
        if (typeof body.shellySecret === 'string') this.shellySecret = body.shellySecret;
        if (body.linktapHost !== undefined) {
          const host = typeof body.linktapHost === 'string' ? body.linktapHost.trim() : null;
          if (host === null || (host !== '' && !/^[A-Za-z0-9.-]+(:([1-9]\d{0,4}))?$/.test(host)))
            return refuse(422, 'linktapHost must be a host name or IPv4 address with an optional :port');
          this.linktapHost = host;
        }
        return json(200, this.status());
      }
      case 'POST /api/hub/token': {
        const refused = coowner('changing the hub credential needs a co-owner or the owner');
        if (refused) return refused;
        if (typeof body.token !== 'string' || body.token === '') return refuse(422, 'token must not be empty');
        this.token = body.token;
        return json(200, {ok: true});
      }
      case 'POST /api/hub/clear': {
        const refused = coowner('unpairing the hub needs a co-owner or the owner');
        if (refused) return refused;
        this.vid = '';
        this.token = '';
        return {status: 204, body: ''};
      }
      case 'POST /api/hub/update':
        this.updates++;
        return coowner('updating the hub needs a co-owner or the owner') ?? json(200, {status: 'update started'});
      case 'GET /api/hub/sensors':
        return json(200, {sensors: this.sensorJobs});
      case 'POST /api/hub/sensors': {
        const refused = needs(CONTROL, 'wiring sensors needs control access or above');
        if (refused) return refused;
        if (body.action === 'cancel') {
          this.sensorJobs = this.sensorJobs.filter((job) => job.id !== body.id);
          return json(200, {ok: true});
        }
        const {action: _action, ...job} = body;
        this.sensorJobs = [...this.sensorJobs.filter((j) => j.id !== job.id), {...job, state: 'pending', attempts: 0}];
        return json(200, {ok: true, id: job.id});
      }
      case 'POST /api/hub/refresh':
        return json(200, {ok: true, coalesced: false});
      case 'POST /api/hub/gps': {
        const refused = coowner('changing the position source needs a co-owner or the owner');
        if (refused) return refused;
        this.gps = body;
        return json(200, this.status());
      }
      case 'POST /api/hub/gps/discover':
        return (
          needs(CONTROL, 'searching for NMEA needs control access or above') ??
          json(200, {sources: this.discovered, skipped: []})
        );
      case 'GET /api/hub/routers':
        return json(200, {routers: this.routers});
      case 'GET /api/hub/linktap/state':
        // Served on the LAN only, never through the relay.
        return refuse(404, 'no such hub endpoint');
      case 'POST /api/hub/linktap/valve':
        return needs(CONTROL, 'controlling a valve needs control access or above') ?? this.valveCommand(body);
      case 'POST /api/hub/routers':
        return this.routerAction(body, role);
      default:
        return refuse(404, 'no such hub endpoint');
    }
  }

  private valveCommand(body: JsonRecord): LanReply {
    const devId = typeof body.devId === 'string' ? body.devId.trim() : '';
    if (!devId) return refuse(422, 'devId is required');
    const action = String(body.action ?? '');
    if (action !== 'open' && action !== 'close') {
      return refuse(422, `unknown action '${action}' — expected open or close`);
    }
    const mode = String(body.mode ?? '').toLowerCase();
    if (action === 'open' && body.durationSecs === undefined)
      return refuse(422, 'durationSecs is required to open a valve');
    if (action === 'open' && mode === 'washdown' && body.volumeCapL !== undefined) {
      return refuse(422, 'a washdown is time-limited only — do not send volumeCapL with mode=washdown');
    }
    if (!this.capabilities.includes('linktap')) return refuse(409, 'no LinkTap gateway is configured on this hub');
    if (!this.valves.some((v) => v.devId === devId)) return refuse(404, 'that valve is not configured on this hub');
    const flood = this.floods.find((f) => f.state === 'active');
    if (action === 'open' && flood && body.deliberate !== true) {
      const at = new Date(Number(flood.sinceMs)).toISOString().replace('T', ' ').slice(0, 19);
      return refuse(
        409,
        `a flood is active - ${String(flood.sensor)} reported '${String(flood.event)}' at ${at} UTC and has not given the all-clear; the valves stay closed - send "deliberate":true to open one anyway`,
      );
    }
    if (this.refuseValve) {
      const {status, error} = this.refuseValve;
      this.refuseValve = null;
      return refuse(status, error);
    }
    this.valveCommands.push(body);
    // A deliberate open drops the hub's close of that valve still on its way.
    if (action === 'open') this.closes = this.closes.filter((c) => c.devId !== devId || c.state === 'confirmed');
    this.setValve(devId, {watering: action === 'open' ? '1' : '0'});
    return json(200, {ok: true});
  }

  private routerAction(body: JsonRecord, role: HubRole): LanReply {
    const action = String(body.action ?? '');
    const read = action === 'read' || action === 'refresh';
    if (read && !CONTROL.includes(role)) return refuse(403, 'reading a router needs control access or above');
    if (!read && !COOWNER.includes(role)) return refuse(403, 'managing a router needs a co-owner or the owner');
    const vendor = String(body.vendor ?? '');
    if (
      (action === 'probe' || action === 'add') &&
      vendor &&
      !['cradlepoint', 'peplink', 'starlink'].includes(vendor)
    ) {
      return refuse(422, `this hub cannot manage a '${vendor}' router yet`);
    }
    const known = this.routers.find((r) => r.id === body.id);
    switch (action) {
      case 'probe': {
        const seen = this.reachable.get(String(body.host ?? ''));
        if (!seen) return refuse(502, 'the router did not answer at that address');
        return json(200, seen);
      }
      case 'add': {
        const host = typeof body.host === 'string' ? body.host : known?.host;
        const seen = this.reachable.get(String(host ?? ''));
        if (!seen) return refuse(502, 'the router did not answer at that address');
        const {action: _action, password, ...fields} = body;
        const next: FakeHubRouter = {
          ...(known ?? {}),
          ...fields,
          id: String(body.id),
          vendor: String(body.vendor ?? known?.vendor ?? ''),
          hasPassword: password !== undefined || known?.hasPassword === true,
          agentEnrolled: typeof body.agentToken === 'string' || known?.agentEnrolled === true,
          gpsSupported: seen.gpsSupported ?? 'unknown',
          state: {probe: seen.probe, apn: this.apn},
        };
        delete next.agentToken;
        this.routers = [...this.routers.filter((r) => r.id !== next.id), next];
        return json(200, {ok: true, router: next});
      }
      case 'apn':
        if (!known) return refuse(404, 'no such router');
        if (body.mode === undefined) return json(200, this.apn);
        if (this.refuseApn) return refuse(502, this.refuseApn);
        this.apn = {mode: String(body.mode), apn: body.mode === 'manual' ? String(body.apn ?? '') : ''};
        return json(200, this.apn);
      case 'gps':
        if (!known) return refuse(404, 'no such router');
        known.gpsEnabled = body.gpsEnabled === true;
        if (typeof body.gpsDevId === 'string') known.gpsDevId = body.gpsDevId;
        return json(200, {ok: true});
      case 'password':
        if (!known) return refuse(404, 'no such router');
        known.username = body.username;
        known.hasPassword = true;
        return json(200, {ok: true});
      case 'refresh':
        if (!known) return refuse(404, 'no such router');
        return json(200, {state: isRecord(known.state) ? known.state : {}});
      case 'reboot':
        return known ? json(200, {ok: true}) : refuse(404, 'no such router');
      case 'remove':
        this.routers = this.routers.filter((r) => r.id !== body.id);
        return json(200, {ok: true});
      default:
        return refuse(422, `unknown action '${action}'`);
    }
  }
}
