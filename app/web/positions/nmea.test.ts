// parseNmeaPosition and the cycle reader over the cases the hub's reader is tested from too
// (common/testdata/nmea_positions.json), and over a few sentence shapes of the front end's own.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';

import {describe, expect, it} from 'vitest';

import {type Fix, NmeaCycleReader, parseNmeaPosition} from './nmea';

interface CaseFix {
  lat: number;
  lon: number;
  /** Metres, or "inf": unbounded, a fix that cannot be trusted. */
  acc?: number | string;
}
interface SharedCases {
  texts: {name: string; lines: string[]; fix: CaseFix | null}[];
  feeds: {name: string; lines: string[]; fixes: CaseFix[]; latest: CaseFix | null}[];
}
const SHARED: SharedCases = JSON.parse(
  readFileSync(resolve(import.meta.dirname, '../../../common/testdata/nmea_positions.json'), 'utf8'),
);

function expectFix(got: Fix | null, want: CaseFix | null): void {
  if (want === null) {
    expect(got).toBeNull();
    return;
  }
  expect(got).not.toBeNull();
  expect(got?.lat).toBeCloseTo(want.lat, 6);
  expect(got?.lon).toBeCloseTo(want.lon, 6);
  if (typeof want.acc === 'string') {
    expect(got?.acc).toBeUndefined();
    expect(got?.unreliable).toBe(true);
    return;
  }
  expect(got?.unreliable).toBeUndefined();
  if (want.acc === undefined) expect(got?.acc).toBeUndefined();
  else expect(got?.acc).toBeCloseTo(want.acc, 9);
}

describe('the cases shared with the hub', () => {
  it('has them', () => {
    expect(SHARED.texts.length).toBeGreaterThanOrEqual(30);
    expect(SHARED.feeds.length).toBeGreaterThanOrEqual(5);
  });

  it.each(SHARED.texts.map((c) => [c.name, c] as const))('text: %s', (_name, c) => {
    expectFix(parseNmeaPosition(c.lines.join('\r\n')), c.fix);
  });

  it.each(SHARED.feeds.map((c) => [c.name, c] as const))('line by line: %s', (_name, c) => {
    const reader = new NmeaCycleReader();
    const finished: Fix[] = [];
    for (const line of c.lines) {
      const fix = reader.addLine(line);
      if (fix) finished.push(fix);
    }
    expect(finished).toHaveLength(c.fixes.length);
    for (const [i, fix] of finished.entries()) expectFix(fix, c.fixes[i] ?? null);
    expectFix(reader.latest(), c.latest);
  });
});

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
    ['RMC wins over the GGA of its cycle', `${GGA}\n${RMC_A}`, MUNICH],
    ['the newest cycle wins', `${RMC_A}\n${GGA_SW}`, {...SYDNEY_W, acc: 6}],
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
