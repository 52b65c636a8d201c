// A Cradlepoint router's NCOS status API as the virtual LAN serves it: HTTP Basic on every request
// (401 otherwise), answers {success, data} from a status tree a test can change.

import type {LanDevice, LanReply, LanRequest} from '../virtual_lan';

export class FakeCradlepoint {
  username = 'admin';
  password = 'cp-admin-1';
  readonly tree = new Map<string, unknown>([
    ['/api/status/product_info', {product_name: 'IBR900-600M', mac0: '00:30:44:00:00:02'}],
    ['/api/status/fw_info', {major_version: 7, minor_version: 24, patch_version: 30}],
    [
      '/api/status/wan/devices',
      {
        'ethernet-wan': {status: {connection_state: 'disconnected'}},
        'mdm-4a1b': {
          status: {connection_state: 'connected', ipinfo: {ip_address: '100.70.1.9'}},
          diagnostics: {
            CARRID: 'Sea Mobile',
            SERDIS: 'LTE',
            DBM: '-71',
            RSRP: '-101',
            RSRQ: '-13',
            SINR: '4.5',
            SIM: 'READY',
          },
          stats: {out: 1000, in: 5000},
        },
      },
    ],
    [
      '/api/status/gps',
      {
        fix: {
          latitude: {degree: -33, minute: 30, second: 0},
          longitude: {degree: 151, minute: 12, second: 36},
          accuracy: 5,
        },
      },
    ],
  ]);

  readonly device: LanDevice = (request) => this.serve(request);

  private serve(request: LanRequest): LanReply {
    const expected = `Basic ${Buffer.from(`${this.username}:${this.password}`).toString('base64')}`;
    if (request.headers.Authorization !== expected) return {status: 401, body: 'Unauthorized'};
    const data = this.tree.get(request.path);
    if (data === undefined) return {body: JSON.stringify({success: false, reason: 'Not found'})};
    return {body: JSON.stringify({success: true, data})};
  }
}
