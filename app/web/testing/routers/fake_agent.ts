// The router agent ovik-hub-lite as the virtual LAN serves it, on the port it listens on (8722 on
// current agents, 8181 on older ones): the ping, the management door /cgi-bin/mgmt opened with the
// management key (404 before agent 0.14.3, 503 until it collected its key), and from 0.15.0 the
// hub's routes with a member's hub key or the management key, Saltwhistler OS's /api/hub/os among
// them (501 on a router that runs the maker's firmware).

import type {LanDevice, LanReply, LanRequest} from '../virtual_lan';
import {FakeFirewall} from './fake_firewall';

export interface SwOsInfo {
  version: string;
  profile?: string;
  upstream?: string;
}

type HubRoute = (request: LanRequest & {query: URLSearchParams; json: unknown}) => LanReply | unknown;

const json = (value: unknown, status = 200): LanReply => ({status, body: JSON.stringify(value)});

function older(version: string, than: string): boolean {
  const a = version.split('.').map(Number);
  const b = than.split('.').map(Number);
  for (let i = 0; i < 3; i++) if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) < (b[i] ?? 0);
  return false;
}

export class FakeAgent {
  version = '0.15.2';
  /** The management key the agent collected from the cloud; null before it did (the door answers 503). */
  mgmtKey: string | null;
  /** Member hub keys the agent accepts on its hub routes. */
  readonly memberKeys = new Set<string>();
  /** Saltwhistler OS, when the router runs it; null on the maker's firmware. */
  os: SwOsInfo | null = null;
  readonly firewall = new FakeFirewall();
  /** Commands the door ran. */
  readonly commands: string[] = [];
  /** Every request, in order. */
  readonly requests: LanRequest[] = [];
  /** The hub routes by "METHOD /path" under /api/hub, replaceable by a test. */
  readonly routes = new Map<string, HubRoute>();
  status: Record<string, unknown> = {ok: true, hubId: 'ovi_net_9483c4123456'};

  constructor(mgmtKey: string | null = 'mgmt-key-1') {
    this.mgmtKey = mgmtKey;
    this.routes.set('GET /status', () => this.status);
  }

  readonly device: LanDevice = (request) => this.serve(request);

  private serve(request: LanRequest): LanReply {
    this.requests.push(request);
    const url = new URL(request.path, 'http://agent');
    if (url.pathname === '/api/hub/ping') return json({ok: true, lite: true, version: this.version});
    const bearer = /^Bearer (.+)$/.exec(request.headers.Authorization ?? '')?.[1];
    if (url.pathname === '/cgi-bin/mgmt') return this.door(request, url.searchParams, bearer);
    if (url.pathname.startsWith('/api/hub/')) {
      if (older(this.version, '0.15.0')) return {status: 404, body: 'not found'};
      const member = bearer !== undefined && this.memberKeys.has(bearer);
      const management = bearer !== undefined && bearer === this.mgmtKey;
      if (!member && !management) return json({error: 'unknown key'}, 401);
      const path = url.pathname.slice('/api/hub'.length);
      if (path === '/os') return this.os ? json(this.os) : json({error: 'not Saltwhistler OS'}, 501);
      const route = this.routes.get(`${request.method} ${path}`);
      if (!route) return json({error: 'not offered'}, 501);
      let body: unknown = null;
      try {
        body = request.body === '' ? null : JSON.parse(request.body);
      } catch {
        return json({error: 'bad json'}, 400);
      }
      const answer = route({...request, query: url.searchParams, json: body});
      if (answer !== null && typeof answer === 'object' && 'status' in (answer as object)) return answer as LanReply;
      return answer === undefined ? {status: 204} : json(answer);
    }
    return {status: 404, body: 'not found'};
  }

  private door(request: LanRequest, query: URLSearchParams, bearer: string | undefined): LanReply {
    if (older(this.version, '0.14.3')) return {status: 404, body: 'not found'};
    if (this.mgmtKey === null) return {status: 503, body: ''};
    if (bearer !== this.mgmtKey) return json({error: 'bad key'}, 401);
    switch (query.get('action')) {
      case 'status':
        return json(this.status);
      case 'command': {
        const cmd = query.get('cmd') ?? '';
        this.commands.push(cmd);
        return json({ok: true, cmd});
      }
      case 'lockdown':
        if (request.method === 'POST') {
          const macs = request.body.split('\n').filter((line) => line !== '');
          this.firewall.apply(query.get('catch') === '1', macs);
        }
        return json({ok: true, raw: this.firewall.listing()});
      default:
        return json({error: 'unknown action'}, 400);
    }
  }
}
