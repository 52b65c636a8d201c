// Reading a source once over the virtual LAN: a Cradlepoint's NCOS status, a Peplink's location
// API, an NMEA feed through the app's reader, and the refusals each kind has.

import {beforeEach, describe, expect, it} from 'vitest';

import type {VesselDevice} from '../routers/vessel_access';
import {installFakeShell, removeFakeShell} from '../testing/fake_shell';
import {FakeCradlepoint} from '../testing/routers/fake_cradlepoint';
import {storeGpsCredentials} from './gps_credentials';
import {readGpsSourceOnce} from './read_once';

const RMC = '$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n';
let shell: ReturnType<typeof installFakeShell>;
let cradlepoint: FakeCradlepoint;

beforeEach(() => {
  shell = installFakeShell();
  cradlepoint = new FakeCradlepoint();
  shell.lan.add('192.168.0.1:80', cradlepoint.device);
  shell.lan.add('192.168.50.1:80', (request) =>
    request.headers.Authorization === `Basic ${btoa('admin:pep')}`
      ? {body: JSON.stringify({stat: 'ok', response: {location: {latitude: 43.29, longitude: 5.37, accuracy: 12}}})}
      : {body: JSON.stringify({stat: 'fail', code: 401, message: 'Unauthorized'})},
  );
  shell.lan.addNmea('192.168.8.20:10110', {text: RMC});
  shell.lan.addNmea('udp:2000', {text: ''});
});

const source = (fields: Record<string, unknown>): VesselDevice => ({
  id: 'ovi_gps_test00001',
  type: 'gps_source',
  ...fields,
});

describe('readGpsSourceOnce', () => {
  it.each([
    [
      'a Cradlepoint with its stored sign-in',
      source({gpsSource: 'cradlepoint', gpsHost: ' 192.168.0.1 ', gpsPort: 80}),
      {lat: -33.5, lon: 151.21, acc: 5},
    ],
    [
      'a Peplink, user "admin" by default',
      source({gpsSource: 'peplink', gpsHost: '192.168.50.1', gpsPort: 80}),
      {lat: 43.29, lon: 5.37, acc: 12},
    ],
    ['an NMEA feed over TCP', source({gpsSource: 'nmea', gpsHost: '192.168.8.20'}), {lat: 48.1173, lon: 11.516667}],
  ])('%s', async (_name, src, expected) => {
    storeGpsCredentials('ovi_gps_test00001', {
      username: src.gpsSource === 'peplink' ? '' : 'admin',
      password: src.gpsSource === 'peplink' ? 'pep' : 'cp-admin-1',
    });
    const read = await readGpsSourceOnce(src);
    expect(read.ok).toBe(true);
    if (!read.ok) return;
    expect(read.value.lat).toBeCloseTo(expected.lat, 4);
    expect(read.value.lon).toBeCloseTo(expected.lon, 4);
    expect(read.value.acc).toBe('acc' in expected ? expected.acc : undefined);
  });

  it.each([
    ['a wrong sign-in', source({gpsSource: 'cradlepoint', gpsHost: '192.168.0.1', gpsPort: 80}), 'HTTP 401'],
    ['no address', source({gpsSource: 'cradlepoint', gpsHost: '  '}), 'No router address configured.'],
    [
      'a Peplink that refuses',
      source({gpsSource: 'peplink', gpsHost: '192.168.50.1', gpsPort: 80}),
      'Peplink API refused the request — enable admin access for the LAN, or check the sign-in.',
    ],
    [
      'an NMEA port that hears nothing',
      source({gpsSource: 'nmea', gpsProtocol: 'udp', gpsPort: 2000}),
      'No NMEA datagrams arrived on UDP port 2000',
    ],
    [
      'a Starlink',
      source({gpsSource: 'starlink'}),
      'A Starlink’s position is read by the vessel’s hub, not by this app.',
    ],
  ])('refuses %s', async (_name, src, error) => {
    expect(await readGpsSourceOnce(src, {username: '', password: 'wrong'})).toEqual({ok: false, error, gpsOff: false});
  });

  it('an NMEA feed whose text has no position', async () => {
    shell.lan.addNmea('192.168.8.20:10110', {text: '$GPGSV,1,1,00*79\r\n'});
    expect(await readGpsSourceOnce(source({gpsSource: 'nmea', gpsHost: '192.168.8.20'}))).toEqual({
      ok: false,
      error: 'Connected, but no valid position sentence (RMC/GGA) arrived — is the source actually sending NMEA 0183?',
      gpsOff: false,
    });
  });

  it('NMEA needs the desktop app', async () => {
    removeFakeShell();
    const read = await readGpsSourceOnce(source({gpsSource: 'nmea', gpsHost: '192.168.8.20'}));
    expect(read).toEqual({
      ok: false,
      error: "NMEA feeds need the desktop app — a browser or phone app can't open raw network sockets.",
      gpsOff: false,
    });
  });
});
