// How a Shelly device is classified from its own description, the challenge reader, and the
// digest sign-in from the cases the hub's is tested from too (common/testdata/shelly_digest.json).

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';

import {deviceLocalHost, digestAuth, readChallenge, shellyDeviceRole, voltmeterId} from './shelly_rpc';

describe('the role of a device', () => {
  it.each<[string, Record<string, string>, string | null]>([
    ['a Plus Uni by its app', {app: 'PlusUni', model: 'S3UN-0010', id: 'shellyplusuni-1'}, 'Low Power Sensor'],
    ['an H&T by its id', {id: 'shellyplusht-08b61fd'}, 'Environmental Sensor'],
    ['an H&T Gen3 by its model', {model: 'S3SN-0U12A HTG3'}, 'Environmental Sensor'],
    ['a flood sensor', {app: 'Flood', id: 'shellyflood-abc'}, 'Flood Sensor'],
    ['a Plus 1PM relay', {app: 'Plus1PM', id: 'shellyplus1pm-44'}, 'Switch'],
    ['a Pro EM meter', {app: 'ProEM', id: 'shellyproem50-1'}, 'High Power Sensor'],
    ['a PM mini', {app: 'MiniPM', id: 'shellypmmini-1'}, 'High Power Sensor'],
    ['a device naming none of the words', {app: 'Dimmer', id: 'shellydimmer-1'}, null],
  ])('%s', (_name, info, role) => {
    expect(shellyDeviceRole(info)).toBe(role);
  });
});

describe('addresses and components', () => {
  it('answers the stored address, else the mDNS name of a shelly id', () => {
    expect(deviceLocalHost({localIp: '10.0.0.9', shellyDeviceId: 'shellyflood-A'})).toBe('10.0.0.9');
    expect(deviceLocalHost({shellyDeviceId: 'ShellyFlood-A1'})).toBe('shellyflood-a1.local');
    expect(deviceLocalHost({shellyDeviceId: 'A1B2'})).toBe('');
  });

  it('finds only an exact voltmeter key', () => {
    expect(voltmeterId({sys: {}, 'voltmeter:100': {}})).toBe(100);
    expect(voltmeterId({'xvoltmeter:1': {}})).toBeNull();
  });
});

describe('the challenge', () => {
  it('is read from the body when its message names a realm and a nonce', () => {
    const body = {error: {code: 401, message: JSON.stringify({realm: 'dev1', nonce: 1234})}};
    expect(readChallenge(body, '')).toEqual({realm: 'dev1', nonce: 1234});
  });

  it('falls back to the header, where a nonce of digits becomes a number', () => {
    expect(readChallenge(null, 'Digest qop="auth", REALM="dev1", nonce="5678", algorithm=SHA-256')).toEqual({
      realm: 'dev1',
      nonce: 5678,
    });
    expect(readChallenge({error: {message: 'not json'}}, 'Digest realm=dev2, nonce=abc9')).toEqual({
      realm: 'dev2',
      nonce: 'abc9',
    });
    expect(readChallenge(null, 'Digest realm="x"')).toBeNull();
  });
});

interface DigestCase {
  name: string;
  realm: string;
  password: string;
  nonce: unknown;
  cnonce: number;
  response: string;
}

describe('the digest sign-in', () => {
  const shared = JSON.parse(
    readFileSync(resolve(import.meta.dirname, '../../../../common/testdata/shelly_digest.json'), 'utf8'),
  ) as {cases: DigestCase[]};

  it.each(shared.cases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const auth = await digestAuth(c.realm, c.nonce, c.password, c.cnonce);
    expect(auth.response).toBe(c.response);
    expect(auth.nonce).toEqual(c.nonce);
  });
});
