// A Peplink / Pepwave router's local API as the virtual LAN serves it (on port 80 here, since the
// LAN road speaks plain http): POST /api/login with a session cookie, and the status calls, each
// answered {stat: "ok", response} only with the cookie.

import type {LanDevice, LanReply, LanRequest} from '../virtual_lan';

const json = (value: unknown): LanReply => ({body: JSON.stringify(value)});

export class FakePeplink {
  username = 'admin';
  password = 'pep-admin-1';
  /** The answers of the status calls by path, replaceable by a test. */
  readonly status = new Map<string, unknown>([
    ['/api/status.system.info', {productName: 'MAX BR1 Pro 5G', firmwareVersion: '8.4.1', mac: '00:1A:DD:00:00:01'}],
    [
      '/api/status.wan.connection',
      {
        order: [1, 2],
        1: {name: 'WAN', type: 'ethernet', statusLed: 'gray', message: 'No cable detected'},
        2: {
          name: 'Cellular',
          type: 'cellular',
          statusLed: 'green',
          message: 'Connected',
          ip: '100.64.2.3',
          cellular: {
            simStatus: 'SIM Card is Ready',
            carrier: 'Sea Mobile',
            dataTechnology: 'LTE-A',
            signal: {rssi: -63, rsrp: -95, rsrq: -12, sinr: 9},
          },
        },
      },
    ],
    ['/api/info.location', {location: {latitude: 43.29, longitude: 5.37, accuracy: 12}}],
  ]);

  /** The text the sign-in is answered with instead of the router's own, when a test sets it. */
  loginAnswer: string | null = null;

  readonly device: LanDevice = (request) => this.serve(request);

  private serve(request: LanRequest): LanReply {
    if (request.path === '/api/login' && request.method === 'POST') {
      if (this.loginAnswer !== null) return {body: this.loginAnswer};
      const body = JSON.parse(request.body) as {username?: string; password?: string};
      if (body.username !== this.username || body.password !== this.password) {
        return json({stat: 'fail', code: 401, message: 'Invalid username or password'});
      }
      return {headers: {'Set-Cookie': 'bauth=s3ss10n; Path=/; HttpOnly'}, body: JSON.stringify({stat: 'ok'})};
    }
    if (request.headers.Cookie !== 'bauth=s3ss10n') return json({stat: 'fail', message: 'Unauthorized'});
    const answer = this.status.get(request.path);
    return answer === undefined ? json({stat: 'fail', message: 'Unknown API'}) : json({stat: 'ok', response: answer});
  }
}
