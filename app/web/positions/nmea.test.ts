// parseNmeaPosition over real sentence shapes: statuses, fix quality, checksums and hemispheres.

import {describe, expect, it} from 'vitest';

import {parseNmeaPosition} from './nmea';

const RMC_A = '$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A';
const RMC_V = '$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*7D';
const GGA = '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47';
const GGA_SW = '$GNGGA,090000,3351.408,S,15112.600,W,2,10,1.2,10.0,M,,M,,*7C';
const GGA_NO_FIX = '$GPGGA,090000,3351.408,S,15112.600,E,0,00,,,M,,M,,*41';
const RMC_MINUTES_60 = '$GPRMC,090000,A,3360.000,S,15112.600,E,0,0,010125,,*08';
const RMC_SW = '$GPRMC,090001,A,3351.408,S,15112.600,W,0,0,010125,,*15';

const MUNICH = {lat: 48 + 7.038 / 60, lon: 11 + 31 / 60};
const SYDNEY_W = {lat: -(33 + 51.408 / 60), lon: -(151 + 12.6 / 60)};

describe('parseNmeaPosition', () => {
  it.each([
    ['an active RMC, without accuracy', RMC_A, MUNICH],
    ['a void RMC then a GGA: the GGA with HDOP × 5 m', `${RMC_V}\r\n${GGA}\r\n`, {...MUNICH, acc: 4.5}],
    ['RMC wins over a later GGA', `${RMC_A}\n${GGA_SW}`, MUNICH],
    ['the last valid RMC', `${RMC_A}\n${RMC_SW}`, SYDNEY_W],
    ['south and west are negative (any talker)', GGA_SW, {...SYDNEY_W, acc: 6}],
    ['a wrong checksum is skipped', `${GGA_SW.replace('*7C', '*7D')}\n${GGA}`, {...MUNICH, acc: 4.5}],
    ['a line without a checksum is taken', GGA.replace(/\*47$/, ''), {...MUNICH, acc: 4.5}],
    ['minutes of 60 are refused', `${GGA}\n${RMC_MINUTES_60}`, {...MUNICH, acc: 4.5}],
    ['leading blanks and CR runs', `  ${RMC_A}\r\r\n\n`, MUNICH],
  ])('%s', (_name, text, expected) => {
    const fix = parseNmeaPosition(text);
    expect(fix).not.toBeNull();
    expect(fix?.lat).toBeCloseTo(expected.lat, 9);
    expect(fix?.lon).toBeCloseTo(expected.lon, 9);
    expect(fix?.acc).toBe('acc' in expected ? expected.acc : undefined);
  });

  it.each([
    ['a void RMC alone', RMC_V],
    ['a GGA without a fix', GGA_NO_FIX],
    ['no sentence at all', 'hello\n!AIVDM,1,1,,A,13aG?P0P00PD;88MD5MTDww@2<0L,0*23'],
    ['zero, zero', '$GPGGA,0,0000.000,N,00000.000,E,1,08,0.9,0,M,,M,,'],
    ['only a bad checksum', RMC_A.replace('*6A', '*00')],
  ])('nothing from %s', (_name, text) => {
    expect(parseNmeaPosition(text)).toBeNull();
  });
});
