// How a Shelly device is classified from its own description, and the challenge reader and the
// digest sign-in from the cases the hub's are tested from too (common/testdata/shelly_challenges.json,
// common/testdata/shelly_digest.json).

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';

import {
  deviceLocalHost,
  digestAuth,
  headerChallenge,
  readChallenge,
  type ShellyChallenge,
  shellyDeviceRole,
  voltmeterId,
} from './shelly_rpc';

const shared = (name: string): unknown =>
  JSON.parse(readFileSync(resolve(import.meta.dirname, `../../../../common/testdata/${name}`), 'utf8'));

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
    expect(readChallenge(body, '')).toEqual({realm: 'dev1', nonce: 1234, stale: false});
  });

  it('comes from the header first, where a nonce of digits becomes a number', () => {
    expect(readChallenge(null, 'Digest qop="auth", REALM="dev1", nonce="5678", algorithm=SHA-256')).toEqual({
      realm: 'dev1',
      nonce: 5678,
      stale: false,
    });
    expect(readChallenge({error: {message: 'not json'}}, 'Digest realm=dev2, nonce=abc9')).toEqual({
      realm: 'dev2',
      nonce: 'abc9',
      stale: false,
    });
    const body = {error: {code: 401, message: JSON.stringify({realm: 'from-body', nonce: 1})}};
    expect(readChallenge(body, 'Digest realm="dev3", nonce="7"')?.realm).toBe('dev3');
    expect(readChallenge(body, 'Digest realm="x"')?.realm).toBe('from-body');
    expect(readChallenge(null, 'Digest realm="x"')).toBeNull();
  });

  const cases = shared('shelly_challenges.json') as {
    headers: {name: string; header: string; challenge: ShellyChallenge | null}[];
    bodies: {name: string; body: unknown; challenge: ShellyChallenge | null}[];
  };

  it.each(cases.headers.map((c) => [c.name, c] as const))('in a header: %s', (_name, c) => {
    expect(headerChallenge(c.header)).toEqual(c.challenge);
    expect(readChallenge(null, c.header)).toEqual(c.challenge);
  });

  it.each(cases.bodies.map((c) => [c.name, c] as const))('in a body: %s', (_name, c) => {
    expect(readChallenge(c.body, '')).toEqual(c.challenge);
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
  const digests = shared('shelly_digest.json') as {cases: DigestCase[]};

  it.each(digests.cases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const auth = await digestAuth(c.realm, c.nonce, c.password, c.cnonce);
    expect(auth.response).toBe(c.response);
    expect(auth.nonce).toEqual(c.nonce);
  });
});
