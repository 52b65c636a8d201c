// The runner over the virtual LAN's NMEA feeds: a live feed read from chunks that split sentences,
// a removed source's listener stopped, the primary read first, a rename that restarts nothing,
// a failing poll logged once with its recovery, and a source on a network this device is not on
// noted once, never as a failure.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import type {VesselDevice} from '../routers/vessel_access';
import {installFakeShell} from '../testing/fake_shell';
import {memoryVessel, type TestVessel} from '../testing/routers/router_cloud';
import {readVesselLocation} from '../vessel/location';
import {FIRST_POLL_MS, type RunnerLogEntry, startGpsSourceRunner} from './gps_runner';
import type {Fix} from './nmea';

const GGA = '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n';
const RMC = '$GPRMC,090001,A,3351.408,S,15112.600,W,0,0,010125,,*15\r\n';
/** The GGA of the RMC's cycle (its time). */
const GGA_OF_RMC = '$GPGGA,090001,3351.408,S,15112.600,W,1,08,0.9,545.4,M,46.9,M,,*47\r\n';

let shell: ReturnType<typeof installFakeShell>;
let vessel: TestVessel;
let logged: RunnerLogEntry[];
let reported: [string, Fix][];
let stop: () => void;

const nmea = (id: string, fields: Partial<VesselDevice> = {}): VesselDevice => ({
  id,
  type: 'gps_source',
  role: 'GPS',
  name: `Feed ${id}`,
  gpsSource: 'nmea',
  gpsHost: '192.168.8.20',
  gpsPort: 10110,
  gpsProtocol: 'tcp',
  gpsMode: 'poll',
  gpsPollSec: 120,
  ...fields,
});

const run = () => {
  stop = startGpsSourceRunner({
    devices: () => vessel.devices(),
    log: (entry) => logged.push(entry),
    report: (id, fix) => reported.push([id, fix]),
  });
};
const reads = () => shell.calls.filter((c) => c.command === 'read_nmea').map((c) => c.args.host);

beforeEach(() => {
  vi.useFakeTimers();
  shell = installFakeShell();
  // This device is aboard, on the sources' network.
  shell.lan.selfAddresses = ['192.168.8.5'];
  logged = [];
  reported = [];
  vessel = memoryVessel('v_boat00001');
});
afterEach(() => {
  stop?.();
  vi.useRealTimers();
});

describe('a live NMEA source', () => {
  beforeEach(() => {
    vessel.list = [nmea('ovi_gps_live00001', {gpsMode: 'listen'})];
    run();
  });

  it('reads sentences split across nmea-data chunks, one fix per receiver cycle', async () => {
    await vi.waitFor(() => expect(shell.lan.nmeaListeners.get('ovi_gps_live00001')).toBe('192.168.8.20:10110'));
    shell.lan.sendNmea('192.168.8.20:10110', GGA.slice(0, 30));
    // Another listener's chunk is not this one's.
    shell.emit('nmea-data', {id: 'someone_else', text: GGA});
    expect(readVesselLocation()).toBeNull();
    // The GGA is whole now, but the listener may have joined its cycle after the cycle's RMC.
    shell.lan.sendNmea('192.168.8.20:10110', `${GGA.slice(30)}${RMC.slice(0, 10)}`);
    expect(readVesselLocation()).toBeNull();
    // The next cycle, seen from its start, arrives sentence by sentence and makes one fix.
    shell.lan.sendNmea('192.168.8.20:10110', RMC.slice(10));
    expect(readVesselLocation()).toBeNull();
    shell.lan.sendNmea('192.168.8.20:10110', GGA_OF_RMC);
    expect(readVesselLocation()).toMatchObject({lat: expect.closeTo(-33.8568, 4), src: 'nmea'});
    expect(readVesselLocation()?.acc).toBeUndefined();
    expect(reported).toHaveLength(1);
    expect(logged).toEqual([
      {
        type: 'info',
        message: 'Feed ovi_gps_live00001: live feed active',
        sourceId: 'ovi_gps_live00001',
        text: 'live feed active',
      },
    ]);
  });

  it('stops the listener when the source is removed', async () => {
    await vi.waitFor(() => expect(shell.lan.nmeaListeners.size).toBe(1));
    vessel.updateDevice('ovi_gps_live00001', {enabled: false});
    await vi.waitFor(() =>
      expect(shell.calls.filter((c) => c.command === 'stop_nmea_listener')).toEqual([
        {command: 'stop_nmea_listener', args: {id: 'ovi_gps_live00001'}},
      ]),
    );
    expect(shell.lan.nmeaListeners.size).toBe(0);
    shell.lan.sendNmea('192.168.8.20:10110', GGA);
    expect(readVesselLocation()).toBeNull();
  });
});

describe('polled sources', () => {
  it('reads the primary first', async () => {
    shell.lan.addNmea('192.168.8.20:10110', {text: GGA});
    shell.lan.addNmea('192.168.8.30:10110', {text: RMC});
    vessel.list = [nmea('ovi_gps_first0001'), nmea('ovi_gps_prime0001', {gpsHost: '192.168.8.30', gpsPrimary: true})];
    run();
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
    expect(reads()).toEqual(['192.168.8.30', '192.168.8.20']);
  });

  it('a rename does not restart the poll', async () => {
    shell.lan.addNmea('192.168.8.20:10110', {text: GGA});
    vessel.list = [nmea('ovi_gps_poll00001')];
    run();
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
    expect(reads()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(50000);
    vessel.updateDevice('ovi_gps_poll00001', {name: 'Chartplotter'});
    await vi.advanceTimersByTimeAsync(10000);
    expect(reads()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60000);
    expect(reads()).toHaveLength(2);
    expect(logged).toEqual([]);
  });

  it('logs a failure once and its recovery', async () => {
    vessel.list = [nmea('ovi_gps_poll00001')];
    run();
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS + 2 * 120000);
    expect(reads()).toHaveLength(3);
    shell.lan.addNmea('192.168.8.20:10110', {text: GGA});
    await vi.advanceTimersByTimeAsync(2 * 120000);
    expect(logged.map(({type, message}) => ({type, message}))).toEqual([
      {type: 'warning', message: 'Feed ovi_gps_poll00001: Could not connect to 192.168.8.20:10110: Connection refused'},
      {type: 'info', message: 'Feed ovi_gps_poll00001: fix restored'},
    ]);
    expect(logged.map(({sourceId}) => sourceId)).toEqual(['ovi_gps_poll00001', 'ovi_gps_poll00001']);
    expect(reported.map(([id]) => id)).toEqual(['ovi_gps_poll00001', 'ovi_gps_poll00001']);
  });

  // A member at home: what cannot be reached from a network the source is not on is no fault.
  it.each([
    ['at home, on another network', ['10.0.0.5'], 'info'],
    ['on no network at all', [], 'info'],
    ['aboard, on its network', ['10.0.0.5', '192.168.8.40'], 'warning'],
  ])('with this device %s, logs a refused poll once as: %s', async (_where, addresses, type) => {
    shell.lan.selfAddresses = addresses;
    vessel.list = [nmea('ovi_gps_poll00001')];
    run();
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS + 2 * 120000);
    expect(reads()).toHaveLength(3);
    expect(logged.map((entry) => entry.type)).toEqual([type]);
    if (type === 'info')
      expect(logged[0]?.text).toBe(
        'not read from here — this device is not on the network of 192.168.8.20. It is read by a device aboard, or by the hub.',
      );
    // Back aboard, the feed answers: nothing failed, so nothing is restored.
    shell.lan.addNmea('192.168.8.20:10110', {text: GGA});
    await vi.advanceTimersByTimeAsync(120000);
    expect(reported).toHaveLength(1);
    expect(logged).toHaveLength(type === 'info' ? 1 : 2);
  });

  it('leaves a source the hub reads to the hub', async () => {
    vessel.list = [nmea('ovi_gps_hub000001', {gpsViaHub: true})];
    run();
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS + 120000);
    expect(reads()).toEqual([]);
  });
});
