// The redaction of what the error capture records, as a table of cases.

import {describe, expect, it} from 'vitest';

import {cleanUrl, redact} from './redaction';

const JWT = 'eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJhbm4ifQ.c2lnbmF0dXJl';

describe('redact', () => {
  it.each([
    ['a JWT', `token ${JWT} refused`, 'token [jwt] refused'],
    ['a bearer word, any case', 'Authorization: Bearer abc.def-123 sent', 'Authorization: Bearer [redacted] sent'],
    ['a bearer word in capitals', 'BEARER s3cr3t', 'BEARER [redacted]'],
    ['a key and its value', 'api_key=XYZ123&x=1 password: hunter2', 'api_key=[redacted]&x=1 password: [redacted]'],
    [
      'a report URL’s secret and a cloud key',
      'GET /api/shelly?vid=v1&event=flood.alarm&k=s3cr3t and /device/status?id=x&auth_key=AbC',
      'GET /api/shelly?vid=v1&event=flood.alarm&k=[redacted] and /device/status?id=x&auth_key=[redacted]',
    ],
    ['a JSON secret', '{"secret":"abc","id":"v_1"}', '{"secret":"[redacted]","id":"v_1"}'],
    ['an e-mail address', 'sent to ann@example.test.', 'sent to [email].'],
    ['named coordinates', 'lat=59.91 lon: -10.75', 'lat=[location] lon: [location]'],
    ['a pair of coordinates', 'at 59.91234, 10.75123 now', 'at [location] now'],
    ['a telephone number', 'call +47 912 34 567 please', 'call [phone] please'],
    ['a long run', `id ${'a'.repeat(40)} end`, 'id [redacted] end'],
    [
      'an ordinary sentence',
      'The hub did not answer (HTTP 504) after 30 s.',
      'The hub did not answer (HTTP 504) after 30 s.',
    ],
    ['a short number', 'rev 12 of 3', 'rev 12 of 3'],
  ])('%s', (_what, text, expected) => {
    expect(redact(text)).toBe(expected);
  });
});

describe('cleanUrl', () => {
  it.each([
    ['keeps origin and path only', 'https://api.example.test/api/read?token=x#y', 'https://api.example.test/api/read'],
    [
      'redacts an address segment',
      'https://api.example.test/u/ann@example.test/x',
      'https://api.example.test/u/[redacted]/x',
    ],
    ['redacts a long segment', `http://10.0.0.1/k/${'b'.repeat(40)}`, 'http://10.0.0.1/k/[redacted]'],
    ['a relative address', '/api/me?x=1', '/api/me'],
  ])('%s', (_what, url, expected) => {
    expect(cleanUrl(url)).toBe(expected);
  });
});
