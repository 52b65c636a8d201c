// A Shelly Gen2 device on the virtual LAN, speaking its JSON-RPC over HTTP: POST /rpc with the
// SHA-256 digest challenge that it checks against its own ha1, each nonce good for one answer (as
// the devices send it over HTTP by default: an empty 401 with the challenge in its WWW-Authenticate
// header, Base64 nonces; or in one of the body forms, number nonces, an expired first nonce: the
// forms of common/testdata/shelly_challenges.json, which the hub's stand-in follows too), every
// method but Shelly.GetDeviceInfo protected, the unauthenticated GET /shelly identity, the GET
// form /rpc/<Method>, webhooks with at most five URLs per hook (or one, as some sensors take),
// and sleep: a sleeping device answers nothing, as on the LAN.

import {sha256} from '@noble/hashes/sha2.js';
import {bytesToHex, utf8ToBytes} from '@noble/hashes/utils.js';

import type {LanDevice, LanReply, LanRequest} from './virtual_lan';

type Json = Record<string, unknown>;

const hex = (text: string) => bytesToHex(sha256(utf8ToBytes(text)));

export interface FakeHook {
  id: number;
  cid: number;
  enable: boolean;
  event: string;
  name: string;
  urls: string[];
}

export interface FakeShellyOptions {
  id: string;
  model?: string;
  app?: string;
  ver?: string;
  mac?: string;
  /** The device's password; none means no authentication. */
  password?: string;
  /**
   * Where a 401 puts the challenge: the header of an empty body (the default, as over HTTP), the
   * JSON text under error.message (the WebSocket form) or as a top-level message.
   */
  challenge?: ShellyChallengeForm;
  /** The nonces it hands out: Base64 text (the default, as firmware 2.0) or numbers (as 1.x). */
  nonces?: 'base64' | 'number';
  /** The first nonce handed out has expired when its digest comes: a new challenge with stale=true. */
  staleOnce?: boolean;
  status?: Json;
  hookTypes?: string[];
  hooks?: Omit<FakeHook, 'id'>[];
  /** URLs a hook takes; 5 as the devices do, 1 for sensors that take one destination per hook. */
  urlCap?: number;
  asleep?: boolean;
  /** The device's update offer (`Shelly.CheckForUpdate` → stable.version). */
  stableVersion?: string;
  peripherals?: Json;
  /** The first nonce the device hands out. */
  firstNonce?: number;
}

export type ShellyChallengeForm = 'header' | 'websocket' | 'message';

/** One "devices" entry of common/testdata/shelly_challenges.json. */
export interface ShellyChallengeCase {
  name: string;
  challenge: ShellyChallengeForm;
  nonces: 'base64' | 'number';
  stale: boolean;
  exchanges: number;
}

/** The stand-in options of a shared case. */
export const challengeOptions = (device: ShellyChallengeCase): Partial<FakeShellyOptions> => ({
  challenge: device.challenge,
  nonces: device.nonces,
  staleOnce: device.stale,
});

export interface FakeShellyCall {
  method: string;
  params: Json;
  /** The request carried a digest that the device accepted. */
  authenticated: boolean;
  /** The JSON-RPC id of the request. */
  rpcId: unknown;
}

const ASLEEP = 'Request failed: connect timed out after 8000 ms';

export class FakeShelly {
  readonly calls: FakeShellyCall[] = [];
  readonly hooks: FakeHook[];
  status: Json;
  asleep: boolean;
  /** Wakes the device when it is asked for its identity this many times (counting from 1). */
  wakeOnIdentify: number | null = null;
  /** Identity reads (GET /shelly) that reached the device, asleep or awake. */
  identifyCount = 0;
  wifi: Json | null = null;
  bleEnabled = true;
  reboots = 0;
  displayUnit: string | null = null;
  voltmeterConfig: Json | null = null;
  switchState: Json | null = null;
  updateStarted = false;
  private ha1: string | null;
  private nonce = 1000;
  private nextHookId = 1;
  /** The nonces handed out and not yet answered, as JSON. */
  private readonly issued = new Set<string>();
  private staled = false;

  constructor(readonly options: FakeShellyOptions) {
    this.ha1 = options.password === undefined ? null : hex(`admin:${options.id}:${options.password}`);
    this.status = options.status ?? {sys: {}, wifi: {sta_ip: '10.77.0.50', rssi: -55}};
    this.asleep = options.asleep ?? false;
    this.nonce = options.firstNonce ?? 1000;
    this.hooks = (options.hooks ?? []).map((hook) => ({...hook, id: this.nextHookId++}));
  }

  get locked(): boolean {
    return this.ha1 !== null;
  }

  /** Whether `password` opens the device now. */
  opensWith(password: string): boolean {
    return this.ha1 === hex(`admin:${this.options.id}:${password}`);
  }

  methods(): string[] {
    return this.calls.map((call) => call.method);
  }

  readonly device: LanDevice = (request) => this.answer(request);

  private info(): Json {
    const {id, model = 'SNSN-0013A', app = 'Flood', ver = '1.4.4', mac = 'A8032ABE54DC'} = this.options;
    return {id, mac, model, gen: 2, app, ver, auth_en: this.ha1 !== null, auth_domain: this.ha1 ? id : null};
  }

  private answer(request: LanRequest): LanReply {
    if (request.path === '/shelly' && request.method === 'GET') {
      this.identifyCount++;
      if (this.asleep && this.wakeOnIdentify !== null && this.identifyCount >= this.wakeOnIdentify) this.asleep = false;
    }
    if (this.asleep) throw ASLEEP;
    if (request.path === '/shelly') return json(this.info());
    const get = /^\/rpc\/([A-Za-z0-9_.]+)/.exec(request.path);
    // The GET form answers the bare result, as the devices do; a locked device asks for digest.
    if (get && request.method === 'GET') {
      const method = get[1] as string;
      this.calls.push({method, params: {}, authenticated: false, rpcId: null});
      if (this.ha1 !== null && method !== 'Shelly.GetDeviceInfo') return this.challenge(null, false);
      try {
        return json(this.call(method, {}));
      } catch (reason) {
        const [code, message] = reason as [number, string];
        return json({code, message});
      }
    }
    if (request.path === '/rpc' && request.method === 'POST') {
      let body: Json;
      try {
        body = JSON.parse(request.body) as Json;
      } catch {
        return {status: 400, body: ''};
      }
      return this.rpc(body);
    }
    return {status: 404, body: 'Not Found'};
  }

  private rpc(body: Json): LanReply {
    const method = String(body.method ?? '');
    const params = (body.params as Json | undefined) ?? {};
    let authenticated = false;
    // Shelly.GetDeviceInfo is never protected.
    if (this.ha1 !== null && method !== 'Shelly.GetDeviceInfo') {
      authenticated = this.check(body.auth);
      const stale = authenticated && this.options.staleOnce === true && !this.staled;
      if (!authenticated || stale) {
        this.staled ||= stale;
        this.calls.push({method, params, authenticated: false, rpcId: body.id});
        return this.challenge(body.id, stale);
      }
    }
    this.calls.push({method, params, authenticated, rpcId: body.id});
    try {
      return json({id: body.id, src: this.options.id, result: this.call(method, params)});
    } catch (reason) {
      const [code, message] = reason as [number, string];
      return json({id: body.id, src: this.options.id, error: {code, message}});
    }
  }

  private check(auth: unknown): boolean {
    if (typeof auth !== 'object' || auth === null || this.ha1 === null) return false;
    const a = auth as Json;
    const key = JSON.stringify(a.nonce ?? null);
    if (a.username !== 'admin' || a.algorithm !== 'SHA-256' || !this.issued.has(key)) return false;
    const ha2 = hex('dummy_method:dummy_uri');
    if (a.response !== hex(`${this.ha1}:${String(a.nonce)}:1:${String(a.cnonce)}:auth:${ha2}`)) return false;
    // The nonce count is 1 for every answer: a second one to the same nonce would be a replay.
    this.issued.delete(key);
    return true;
  }

  private challenge(id: unknown, stale: boolean): LanReply {
    const count = this.nonce++;
    const nonce = this.options.nonces === 'number' ? count : btoa(String(count));
    this.issued.add(JSON.stringify(nonce));
    const realm = this.options.id;
    const message = JSON.stringify({auth_type: 'digest', nonce, nc: 1, realm, algorithm: 'SHA-256'});
    switch (this.options.challenge ?? 'header') {
      case 'header': {
        const header = `Digest qop="auth", realm="${realm}", nonce="${nonce}", algorithm=SHA-256${stale ? ', stale=true' : ''}`;
        return {status: 401, headers: {'WWW-Authenticate': header}, body: ''};
      }
      case 'websocket':
        return {status: 401, body: JSON.stringify({id, src: realm, error: {code: 401, message}})};
      case 'message':
        return {status: 401, body: JSON.stringify({id, code: 401, message})};
    }
  }

  private call(method: string, params: Json): unknown {
    switch (method) {
      case 'Shelly.GetDeviceInfo':
        return this.info();
      case 'Shelly.GetStatus':
        return this.status;
      case 'Shelly.SetAuth':
        this.ha1 = typeof params.ha1 === 'string' ? params.ha1 : null;
        return null;
      case 'Shelly.Reboot':
        this.reboots++;
        return null;
      case 'Shelly.CheckForUpdate':
        return this.options.stableVersion ? {stable: {version: this.options.stableVersion}} : {};
      case 'Shelly.Update':
        this.updateStarted = true;
        return null;
      case 'BLE.SetConfig':
        this.bleEnabled = false;
        return {restart_required: true};
      case 'HT_UI.SetConfig':
        this.displayUnit = String((params.config as Json | undefined)?.temperature_unit);
        return {restart_required: false};
      case 'SensorAddon.GetPeripherals':
        return this.options.peripherals ?? {voltmeter: {}};
      case 'SensorAddon.AddPeripheral':
        this.options.peripherals = {voltmeter: {'voltmeter:100': {}}};
        return {'voltmeter:100': {}};
      case 'Voltmeter.SetConfig':
        this.voltmeterConfig = params;
        return {restart_required: false};
      case 'Switch.Set': {
        this.switchState = params;
        // The device's own status follows, as a real relay's does.
        const key = `switch:${String(params.id ?? 0)}`;
        const current = typeof this.status[key] === 'object' && this.status[key] !== null ? this.status[key] : {};
        this.status = {...this.status, [key]: {...(current as Json), output: params.on === true}};
        return {was_on: false};
      }
      case 'Wifi.SetConfig':
        this.wifi = params;
        return {restart_required: false};
      case 'Wifi.Scan':
        return {results: [{ssid: 'BoatNet', rssi: -50}]};
      case 'Webhook.ListSupported':
        return {hook_types: this.options.hookTypes ?? ['flood.alarm', 'flood.alarm_off', 'temperature.change']};
      case 'Webhook.List':
        return {hooks: this.hooks.map((hook) => ({...hook, urls: [...hook.urls]})), rev: this.nextHookId};
      case 'Webhook.Create':
        return this.createHook(params);
      case 'Webhook.Update':
        return this.updateHook(params);
      case 'Webhook.Delete': {
        const at = this.hooks.findIndex((hook) => hook.id === params.id);
        if (at < 0) throw [-105, `Argument 'id', value ${String(params.id)} not found!`];
        this.hooks.splice(at, 1);
        return {rev: this.nextHookId};
      }
      default:
        throw [404, `No handler for ${method}`];
    }
  }

  private checkUrls(urls: unknown): string[] {
    if (!Array.isArray(urls) || !urls.every((url) => typeof url === 'string')) throw [-103, "Invalid argument 'urls'"];
    if (urls.length > (this.options.urlCap ?? 5)) throw [-103, "Invalid argument 'urls': too many URLs"];
    return urls as string[];
  }

  private createHook(params: Json): Json {
    const hook: FakeHook = {
      id: this.nextHookId++,
      cid: typeof params.cid === 'number' ? params.cid : 0,
      enable: params.enable !== false,
      event: String(params.event),
      name: typeof params.name === 'string' ? params.name : '',
      urls: this.checkUrls(params.urls),
    };
    this.hooks.push(hook);
    return {id: hook.id, rev: this.nextHookId};
  }

  private updateHook(params: Json): Json {
    const hook = this.hooks.find((h) => h.id === params.id);
    if (!hook) throw [-105, `Argument 'id', value ${String(params.id)} not found!`];
    if (params.urls !== undefined) hook.urls = this.checkUrls(params.urls);
    if (typeof params.event === 'string') hook.event = params.event;
    if (typeof params.name === 'string') hook.name = params.name;
    if (typeof params.enable === 'boolean') hook.enable = params.enable;
    return {rev: this.nextHookId};
  }
}

const json = (value: unknown): LanReply => ({
  status: 200,
  headers: {'Content-Type': 'application/json'},
  body: JSON.stringify(value),
});
