// The GL.iNet 4.x driver against the fake router on the virtual LAN: the challenge-response
// sign-in, expired sessions, the readings of its modules, the modem's GPS and the 3.x road.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {installFakeShell} from '../../testing/fake_shell';
import {FakeGlinet} from '../../testing/routers/fake_glinet';
import {ADMIN_PASSWORD, ADMIN_SHADOW, shadowOf} from '../../testing/routers/shadows';
import type {GlinetConnection} from './glinet';
import {glinetDriver, readGlinetGps} from './glinet';
import {GPS_TEXTS} from './glinet_gps';
import {LEGACY_TEXTS} from './glinet_legacy';
import {forgetGlinetSession, GLINET_RPC_TEXTS, GlinetUnavailableError} from './glinet_rpc';

const HOST = '192.168.8.1';
const device = {id: 'ovi_net_9483c4123456', netVendor: 'glinet', netHost: ` ${HOST} `};
const admin = {username: 'root', password: ADMIN_PASSWORD};

let router: FakeGlinet;
let shell: ReturnType<typeof installFakeShell>;

function put(options: ConstructorParameters<typeof FakeGlinet>[0] = {shadow: ADMIN_SHADOW}): FakeGlinet {
  router = new FakeGlinet(options);
  shell.lan.add(HOST, router.device);
  return router;
}

beforeEach(() => {
  forgetGlinetSession();
  shell = installFakeShell();
  put();
});

afterEach(() => forgetGlinetSession());

const login = () => glinetDriver.login(device, admin) as Promise<GlinetConnection>;

describe('sign-in', () => {
  it.each([
    ['$1$saltsalt', 'md5'],
    ['$5$abc', 'sha256'],
    ['$6$saltsaltsaltsalt', 'sha512'],
    ['$6$abc', null],
    ['$5$rounds=5000$defaultrounds', 'md5'],
  ] as const)('signs in with a %s cipher and the %s login hash', async (salt, hashMethod) => {
    put({shadow: shadowOf(ADMIN_PASSWORD, salt), hashMethod});
    const connection = await login();
    expect(connection.base).toBe(`http://${HOST}`);
    expect(await glinetDriver.probe(connection)).toEqual({
      model: 'GL-X3000',
      firmware: '4.5.16',
      mac: '94:83:C4:12:34:56',
    });
    expect(router.signIns).toBe(1);
  });

  it('raises a challenge asking for 800 rounds to 1000, as the router does', async () => {
    put({shadow: shadowOf(ADMIN_PASSWORD, '$5$rounds=800$lowrounds'), challengeSalt: 'rounds=800$lowrounds'});
    await expect(login()).resolves.toBeDefined();
  });

  it('says a wrong password is the admin password', async () => {
    await expect(glinetDriver.login(device, {username: 'root', password: 'x'})).rejects.toThrow(
      GLINET_RPC_TEXTS.signInFailed,
    );
  });

  it('signs in once more when the session expired on the router, then the call succeeds', async () => {
    const connection = await login();
    router.expireSessions();
    expect(await glinetDriver.probe(connection)).toMatchObject({model: 'GL-X3000'});
    expect(router.signIns).toBe(2);
    expect(router.callsOf('system.get_info')).toHaveLength(2);
  });

  it('marks a router without /rpc as having no 4.x RPC', async () => {
    put({shadow: ADMIN_SHADOW, legacy: {password: ADMIN_PASSWORD, gps: {}}});
    const failure = login();
    await expect(failure).rejects.toThrow(GLINET_RPC_TEXTS.noEndpoint);
    await expect(failure).rejects.toBeInstanceOf(GlinetUnavailableError);
  });

  it('takes a port into the base URL, and https only on 443', async () => {
    shell.lan.add(`${HOST}:8080`, router.device);
    expect((await glinetDriver.login({...device, netPort: 8080}, admin)) as GlinetConnection).toMatchObject({
      base: `http://${HOST}:8080`,
    });
    await expect(glinetDriver.login({...device, netHost: ' '}, admin)).rejects.toThrow('No router address configured.');
  });

  it('signs in again after a LAN change, because the router moved', async () => {
    router.modules.set('lan.set_config', () => ({}));
    const connection = await login();
    await glinetDriver.writeLan?.(connection, {ip: HOST, netmask: '255.255.255.0'});
    expect(router.callsOf('lan.set_config')[0]?.params).toEqual({interface: 'lan', ip: HOST, netmask: '255.255.255.0'});
    await glinetDriver.probe(connection);
    expect(router.signIns).toBe(2);
  });
});

describe('readings', () => {
  it('reads the modem of the session bus', async () => {
    expect(await glinetDriver.readModem?.(await login())).toEqual({
      sim: 'ok',
      carrier: 'Sea Mobile',
      mode: 'LTE',
      rssi: -61,
      rsrp: -92,
      rsrq: -11,
      sinr: 14,
      connected: true,
      ip: '10.64.1.2',
      txBytes: 1200,
      rxBytes: 3400,
    });
  });

  it.each([
    [{mode: 0, status: 1, ipv4: {ip: '192.168.1.50'}}, {state: 2}, {wan: 'wired', up: true, ip: '192.168.1.50'}],
    [
      {mode: 0, status: 0},
      {state: 2, ipv4: {ip: '192.168.50.9'}},
      {wan: 'repeater', up: true, ip: '192.168.50.9'},
    ],
    [{mode: 0, status: 0}, {state: 1}, {wan: 'lte', up: true, ip: '10.64.1.2'}],
  ])('reads the WAN from cable %j and repeater %j', async (cable, repeater, wan) => {
    router.modules.set('cable.get_status', () => cable);
    router.modules.set('repeater.get_status', () => repeater);
    expect(await glinetDriver.readWan?.(await login())).toEqual(wan);
  });

  it('counts a failing module as none when reading the WAN', async () => {
    router.modules.delete('cable.get_status');
    router.modules.set('modem.get_status', () => ({modems: []}));
    expect(await glinetDriver.readWan?.(await login())).toEqual({wan: 'none', up: false});
  });

  it('reads clients with their links, sessions and online time', async () => {
    router.modules.set('clients.get_list', () => ({
      clients: [
        {
          mac: 'AA:BB:CC:00:11:22',
          ip: '192.168.8.20',
          name: 'chartplotter',
          online: true,
          type: 2,
          total_tx: 500,
          total_rx: 900,
          total_tx_init: 100,
          total_rx_init: 1000,
          online_time: 60,
        },
        {mac: 'aa:bb:cc:00:11:33', type: 7, online: false, blocked: true},
      ],
    }));
    expect(await glinetDriver.readClients?.(await login())).toEqual([
      {
        mac: 'aa:bb:cc:00:11:22',
        ip: '192.168.8.20',
        name: 'chartplotter',
        online: true,
        link: 'wired',
        blocked: false,
        txTotal: 500,
        rxTotal: 900,
        txSession: 400,
        since: 60000,
      },
      {mac: 'aa:bb:cc:00:11:33', online: false, link: 'unknown', blocked: true},
    ]);
  });

  it('tells whether a firmware update keeps the settings', async () => {
    router.modules.set('upgrade.check_firmware_online', () => ({
      current_version: '4.4.6',
      version_new: '4.6.2',
      release_note: 'Fixes.',
      upgrade_control: {not_keep_config: {version: '4.5.0'}},
    }));
    expect(await glinetDriver.checkFirmware?.(await login())).toEqual({
      current: '4.4.6',
      available: '4.6.2',
      notes: 'Fixes.',
      keepsConfig: false,
    });
  });

  it('scans again after 2.5 s when the first scan finds no network', async () => {
    let scans = 0;
    router.modules.set('repeater.scan', () => {
      scans++;
      return {res: scans === 1 ? [] : [{ssid: 'Marina-Guest', band: '5g', encryption: {enabled: true}, signal: -60}]};
    });
    const connection = await login();
    vi.useFakeTimers();
    const found = glinetDriver.scanUplinks?.(connection);
    await vi.advanceTimersByTimeAsync(2499);
    expect(scans).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await found).toEqual([{ssid: 'Marina-Guest', band: '5g', secured: true, saved: false, signal: -60}]);
    expect(scans).toBe(2);
  });
});

describe('GPS through the modem', () => {
  it.each([
    [
      '+QGPSLOC: 061951.000,41.38712,2.16993,1.2,62.0,3,0.00,0.0,0.0,110324,09\r\n\r\nOK',
      {lat: 41.38712, lon: 2.16993, acc: 6},
    ],
    ['+QGPSLOC: 061951.000,-33.85,151.2,0,10,3', {lat: -33.85, lon: 151.2}],
  ])('reads a fix with HDOP × 5 m accuracy from %j', async (response, fix) => {
    router.at.set('AT+QGPSLOC=2', response);
    expect(await glinetDriver.readGps?.(await login())).toEqual(fix);
    expect(router.callsOf('modem.send_at_command')[0]?.params).toEqual({
      bus: '1-1.2',
      port: '/dev/ttyUSB3',
      command: 'AT+QGPSLOC=2',
    });
  });

  it.each([
    ['+CME ERROR: 516', GPS_TEXTS.acquiring],
    ['+CME ERROR: 505', GPS_TEXTS.off],
    ['+QGPSLOC: 061951.000,0,0,1.0', GPS_TEXTS.unreadable],
    ['+QGPSLOC: 061951.000,95.1,2.1,1.0', GPS_TEXTS.unreadable],
    ['ERROR', GPS_TEXTS.unreadable],
  ])('answers %j with its sentence', async (response, sentence) => {
    router.at.set('AT+QGPSLOC=2', response);
    await expect(glinetDriver.readGps?.(await login())).rejects.toThrow(sentence);
  });

  it('needs the AT port', async () => {
    router.modules.set('modem.get_info', () => ({modems: [{bus: '1-1.2', type: 0}]}));
    await expect(glinetDriver.readGps?.(await login())).rejects.toThrow(GPS_TEXTS.noAtPort);
  });

  it.each([
    ['+QGPS: 0', '+CME ERROR: 516', '', {state: 'off'}],
    ['+QGPS: 1', '+CME ERROR: 505', '', {state: 'off'}],
    [
      '+QGPS: 1',
      '+QGPSLOC: 1,41.1,2.1,0.9,1,3,0,0,0,110324,07',
      '',
      {state: 'fix', fix: {lat: 41.1, lon: 2.1, acc: 4.5}, sats: 7},
    ],
    [
      '+QGPS: 1',
      '+CME ERROR: 516',
      '$GPGSV,3,1,11,01,40,083,46*7A\r\n$GPGSV,3,2,11,*70\r\n$GLGSV,1,1,03,65*60\r\n$GAGSV,1,1,00*60',
      {state: 'acquiring', sats: 14},
    ],
    ['+QGPS: 1', '+CME ERROR: 516', '$GPGSV,1,1,00*79', {state: 'no-signal', sats: 0}],
  ])('reads the health from %j, %j and %j', async (power, position, gsv, health) => {
    router.at.set('AT+QGPS?', power);
    router.at.set('AT+QGPSLOC=2', position);
    router.at.set('AT+QGPSGNMEA="GSV"', gsv);
    expect(await glinetDriver.readGpsHealth?.(await login())).toEqual(health);
  });
});

describe('a GL.iNet position source', () => {
  const source = {host: HOST};

  it('reads the 4.x modem when the router has it', async () => {
    router.at.set('AT+QGPSLOC=2', '+QGPSLOC: 1,41.1,2.1,1.0');
    expect(await readGlinetGps(source, admin)).toEqual({lat: 41.1, lon: 2.1, acc: 5});
  });

  it('takes the 3.x road when /rpc answers 404', async () => {
    put({
      shadow: ADMIN_SHADOW,
      legacy: {password: ADMIN_PASSWORD, gps: {code: 0, result: {info: {lat: '41.5', lng: '2.25', accuracy: 8}}}},
    });
    expect(await readGlinetGps(source, admin)).toEqual({lat: 41.5, lon: 2.25, acc: 8});
    const paths = shell.lan.requests.map((r) => `${r.method} ${r.path}`);
    expect(paths).toEqual(['POST /rpc', 'POST /api/router/login', 'GET /api/router/gps/get?token=legacy-token-1']);
    expect(shell.lan.requests[1]?.body).toBe('pwd=goodlife');
  });

  it('reads without a token when the legacy sign-in fails, and says there is no fix', async () => {
    put({shadow: ADMIN_SHADOW, legacy: {password: 'other', gps: {}}});
    await expect(readGlinetGps(source, admin)).rejects.toThrow(LEGACY_TEXTS.noFix);
    expect(shell.lan.requests.at(-1)?.path).toBe('/api/router/gps/get');
  });

  it('does not take the 3.x road for a wrong password', async () => {
    await expect(readGlinetGps(source, {username: 'root', password: 'x'})).rejects.toThrow(
      GLINET_RPC_TEXTS.signInFailed,
    );
    expect(shell.lan.requests.some((r) => r.path.startsWith('/api/router'))).toBe(false);
  });
});
