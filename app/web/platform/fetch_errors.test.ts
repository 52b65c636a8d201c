import {describe, expect, it} from 'vitest';

import {friendlyFetchError} from './fetch_errors';

describe('friendlyFetchError', () => {
  const cases: {url: string; message: string; sentence: string}[] = [
    {
      url: 'http://192.168.1.20/rpc',
      message: 'error sending request: Connection refused (os error 111) after 2500 ms',
      sentence: 'Couldn’t reach 192.168.1.20 — no answer in 3 seconds.',
    },
    {url: 'http://192.168.1.20/rpc', message: 'ECONNREFUSED', sentence: 'Couldn’t reach 192.168.1.20.'},
    {
      url: 'http://10.0.0.5:8080/x',
      message: 'operation timed out after 120000 ms',
      sentence: '10.0.0.5 didn’t answer in 2 minutes.',
    },
    {url: 'http://10.0.0.5/x', message: 'SocketTimeout', sentence: '10.0.0.5 didn’t answer in time.'},
    {url: 'http://10.0.0.5/x', message: 'timed out after 400 ms', sentence: '10.0.0.5 didn’t answer in 1 second.'},
    {url: 'not a url', message: 'Request timeout', sentence: 'The device didn’t answer in time.'},
    // "connect timed out" says the device was never reached, not that it was slow.
    {
      url: 'http://10.0.0.9/',
      message: 'connect timed out after 8000 ms',
      sentence: 'Couldn’t reach 10.0.0.9 — no answer in 8 seconds.',
    },
    {url: 'http://10.0.0.9/', message: 'No route to host', sentence: 'Couldn’t reach 10.0.0.9.'},
    {url: 'http://10.0.0.9/', message: 'network is unreachable', sentence: 'Couldn’t reach 10.0.0.9.'},
    {url: 'http://10.0.0.9/', message: 'Unable to resolve host "gw.local"', sentence: 'Couldn’t reach 10.0.0.9.'},
    {
      url: 'http://10.0.0.9/',
      message: '  Reading body failed: stream closed after 90000 ms ',
      sentence: 'Reading body failed: stream closed after 2 minutes',
    },
    {url: 'http://10.0.0.9/', message: 'Invalid URL: empty host', sentence: 'Invalid URL: empty host'},
    {url: 'http://10.0.0.9/', message: '   ', sentence: 'Couldn’t reach 10.0.0.9.'},
  ];
  for (const c of cases) {
    it(`${JSON.stringify(c.message)} reads as ${JSON.stringify(c.sentence)}`, () => {
      expect(friendlyFetchError(c.url, new Error(c.message))).toBe(c.sentence);
    });
  }

  it('takes the text of a rejection that is a bare sentence', () => {
    expect(friendlyFetchError('http://192.168.1.20/', '192.168.1.20 is not a LAN address — refusing to dial')).toBe(
      '192.168.1.20 is not a LAN address — refusing to dial',
    );
  });
});
