// Handing a source to a hub on the virtual LAN: the body of POST /api/hub/gps, the sentence from
// the hub's answer, the local sign-in forgotten, and a refusal for a member without the role.

import {afterEach, beforeEach, describe, expect, it} from 'vitest';

import {FakeHub} from '../testing/fake_hub';
import {installFakeShell} from '../testing/fake_shell';
import {wireHubClientDoor} from '../testing/hub_client_door';
import {readGpsCredentials, storeGpsCredentials} from './gps_credentials';
import {handGpsSourceToHub} from './hand_to_hub';

const VID = 'v_boat00001';
let hub: FakeHub;
let restore: () => void;

beforeEach(() => {
  const shell = installFakeShell();
  hub = new FakeHub({vid: VID, token: 'dtok'});
  hub.keys.set('k-ann', 'owner');
  shell.lan.add('127.0.0.1:8722', hub.device);
  localStorage.setItem('lt_active_vehicle_id', VID);
  localStorage.setItem(`lt_hub_key_${VID}`, 'k-ann');
  restore = wireHubClientDoor();
});
afterEach(() => restore());

describe('handing a source to the hub', () => {
  it('sends the Cradlepoint with its sign-in and forgets the local copy', async () => {
    storeGpsCredentials('ovi_gps_cp0000001', {username: '', password: 'cp-pass'});
    const handed = await handGpsSourceToHub(
      {id: 'ovi_gps_cp0000001', gpsSource: 'cradlepoint', gpsHost: ' 192.168.0.1 ', gpsPort: null},
      readGpsCredentials('ovi_gps_cp0000001'),
    );
    expect(hub.gps).toEqual({
      kind: 'cradlepoint',
      host: '192.168.0.1',
      port: 443,
      username: 'admin',
      password: 'cp-pass',
      devId: 'ovi_gps_cp0000001',
      enabled: true,
    });
    expect(handed.ok && handed.text).toBe('Hub is polling 192.168.0.1:443 as admin.');
    expect(readGpsCredentials('ovi_gps_cp0000001')).toEqual({username: '', password: ''});
  });

  it('sends an NMEA feed with its protocol and no sign-in', async () => {
    const handed = await handGpsSourceToHub(
      {id: 'ovi_gps_nm0000001', gpsSource: 'nmea', gpsHost: '192.168.8.20', gpsProtocol: 'udp'},
      {username: 'x', password: 'y'},
    );
    expect(handed.ok && handed.text).toBe('Hub is polling 192.168.8.20:10110 as (no user) — no password stored.');
    expect(hub.gps).toEqual({
      kind: 'nmea',
      host: '192.168.8.20',
      port: 10110,
      protocol: 'udp',
      devId: 'ovi_gps_nm0000001',
      enabled: true,
    });
  });

  it('passes on the hub’s refusal and keeps the local sign-in', async () => {
    hub.keys.set('k-ann', 'monitor');
    storeGpsCredentials('ovi_gps_cp0000001', {username: 'admin', password: 'cp-pass'});
    const handed = await handGpsSourceToHub(
      {id: 'ovi_gps_cp0000001', gpsSource: 'cradlepoint', gpsHost: '192.168.0.1'},
      {username: 'admin', password: 'cp-pass'},
    );
    expect(handed).toEqual({ok: false, error: 'changing the position source needs a co-owner or the owner'});
    expect(readGpsCredentials('ovi_gps_cp0000001').password).toBe('cp-pass');
  });
});
