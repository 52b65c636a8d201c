// The GL.iNet router's modem against the fake router: its status on the session's bus, and its
// GPS through the AT port with the receiver's health.

import {describe, expect, it} from 'vitest';

import {login, router, setUpGlinetRouter} from '../../testing/routers/glinet_router';
import {glinetDriver} from './glinet';
import {GPS_TEXTS} from './glinet_gps';

setUpGlinetRouter();

describe('the modem status', () => {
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
