// A GL.iNet router on 4.x firmware as the virtual LAN serves it: JSON-RPC at /rpc with the real
// challenge-response sign-in (the router keeps its root password as a crypt(3) cipher, as in its
// shadow file, and checks the login hash with its own digests), sessions that the test can expire
// (-32000 "Access denied"), the modules the driver calls, and the modem's AT port. Set `legacy` to
// serve 3.x firmware instead: /rpc answers 404 and the old API's sign-in and GPS paths answer.

import {createHash, randomBytes} from 'node:crypto';

import type {LanDevice, LanReply, LanRequest} from '../virtual_lan';

export interface GlinetRpcCall {
  module: string;
  method: string;
  params: unknown;
  sid: string;
}

type ModuleHandler = (params: unknown, router: FakeGlinet) => unknown;

export interface FakeGlinetOptions {
  /** The root password as the router stores it: `openssl passwd -1/-5/-6` of the password. */
  shadow: string;
  hashMethod?: 'md5' | 'sha256' | 'sha512' | null;
  /** The salt the challenge names; by default the shadow's own (a router may name fewer rounds). */
  challengeSalt?: string;
  /** 3.x firmware: no JSON-RPC, the legacy API. */
  legacy?: {password: string; gps: unknown};
}

const json = (value: unknown, status = 200): LanReply => ({status, body: JSON.stringify(value)});

export class FakeGlinet {
  readonly calls: GlinetRpcCall[] = [];
  readonly sessions = new Set<string>();
  /** Responses of the modem's AT port by command; a missing command answers "ERROR". */
  readonly at = new Map<string, string>();
  /** Answers of module.method, replaceable by a test. */
  readonly modules = new Map<string, ModuleHandler>();
  signIns = 0;
  private nonce = '';

  constructor(private readonly options: FakeGlinetOptions) {
    this.modules.set('system.get_info', () => ({
      board_info: {hostname: 'GL-X3000'},
      model: 'x3000',
      firmware_version: '4.5.16',
      mac: '94:83:C4:12:34:56',
    }));
    this.modules.set('modem.get_info', () => ({
      modems: [{bus: '1-1.2', type: 0, at_port: '/dev/ttyUSB3', name: 'RM520N-GL'}],
    }));
    this.modules.set('modem.get_status', () => ({
      modems: [
        {
          bus: '1-1.2',
          carrier: 'Sea Mobile',
          simcard: {status: 0},
          signal: {mode: 4, rssi: -61, rsrp: -92, rsrq: -11, sinr: 14},
          network: {status: 0, ipv4: {ip: '10.64.1.2'}, tx: 1200, rx: 3400},
        },
      ],
    }));
    this.modules.set('cable.get_status', () => ({mode: 0, status: 0}));
    this.modules.set('repeater.get_status', () => ({state: 0}));
    this.at.set('AT+QGPS?', '+QGPS: 1\r\n\r\nOK');
    this.at.set('AT+QGPSLOC=2', '+CME ERROR: 516');
    this.at.set('AT+QGPSGNMEA="GSV"', '+QGPSGNMEA: $GPGSV,1,1,00*79\r\n\r\nOK');
  }

  /** The device handler for `shell.lan.add(ip, router.device)`. */
  readonly device: LanDevice = (request) => this.serve(request);

  /** Every session the router handed out is forgotten: the next call with one is denied. */
  expireSessions(): void {
    this.sessions.clear();
  }

  /** The calls of one module.method. */
  callsOf(name: string): GlinetRpcCall[] {
    return this.calls.filter((c) => `${c.module}.${c.method}` === name);
  }

  private serve(request: LanRequest): LanReply {
    const legacy = this.options.legacy;
    if (legacy) return this.serveLegacy(request, legacy);
    if (request.path !== '/rpc' || request.method !== 'POST') return {status: 404, body: 'not found'};
    let message: {method?: string; params?: unknown};
    try {
      message = JSON.parse(request.body) as typeof message;
    } catch {
      return json({jsonrpc: '2.0', id: null, error: {code: -32700, message: 'Parse error'}});
    }
    const reply = (result: unknown) => json({jsonrpc: '2.0', id: 0, result});
    const fail = (code: number, text: string) => json({jsonrpc: '2.0', id: 0, error: {code, message: text}});
    switch (message.method) {
      case 'challenge': {
        const [, alg, salt] = /^\$([156])\$(.*)\$[^$]*$/.exec(this.options.shadow) ?? [];
        this.nonce = randomBytes(8).toString('hex');
        const result: Record<string, unknown> = {
          alg: Number(alg),
          salt: this.options.challengeSalt ?? salt,
          nonce: this.nonce,
        };
        if (this.options.hashMethod) result['hash-method'] = this.options.hashMethod;
        return reply(result);
      }
      case 'login': {
        const params = (message.params ?? {}) as {username?: string; hash?: string};
        const method = this.options.hashMethod ?? 'md5';
        const expected = createHash(method).update(`root:${this.options.shadow}:${this.nonce}`).digest('hex');
        this.nonce = '';
        if (params.username !== 'root' || params.hash !== expected) return fail(-32000, 'Access denied');
        const sid = randomBytes(16).toString('hex');
        this.sessions.add(sid);
        this.signIns++;
        return reply({sid, username: 'root'});
      }
      case 'call': {
        const [sid, module, method, params] = (message.params ?? []) as [string, string, string, unknown];
        this.calls.push({module, method, params, sid});
        if (sid === '' && module === 'ui') {
          const handler = this.modules.get(`ui.${method}`);
          return handler ? reply(handler(params, this)) : fail(-32601, 'Method not found');
        }
        if (!this.sessions.has(sid)) return fail(-32000, 'Access denied');
        if (module === 'modem' && method === 'send_at_command') {
          const command = (params as {command?: string}).command ?? '';
          return reply({response: this.at.get(command) ?? 'ERROR'});
        }
        const handler = this.modules.get(`${module}.${method}`);
        if (!handler) return fail(-32601, 'Method not found');
        try {
          return reply(handler(params, this));
        } catch (reason) {
          return fail(-32602, reason instanceof Error ? reason.message : String(reason));
        }
      }
      default:
        return fail(-32601, 'Method not found');
    }
  }

  private serveLegacy(request: LanRequest, legacy: {password: string; gps: unknown}): LanReply {
    const url = new URL(request.path, 'http://router');
    if (url.pathname === '/rpc') return {status: 404, body: '<html>404 Not Found</html>'};
    if (url.pathname === '/api/router/login' && request.method === 'POST') {
      const pwd = new URLSearchParams(request.body).get('pwd');
      if (pwd !== legacy.password) return json({code: -1, msg: 'wrong password'});
      return json({code: 0, token: 'legacy-token-1'});
    }
    if (url.pathname === '/api/router/gps/get') {
      if (url.searchParams.get('token') !== 'legacy-token-1') return json({code: -1, msg: 'not authorised'});
      return json(legacy.gps);
    }
    return {status: 404, body: 'not found'};
  }
}
