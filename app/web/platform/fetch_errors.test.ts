import {describe, expect, it} from 'vitest';

import {friendlyFetchError, LAN_FAILURE_TEXTS as L} from './fetch_errors';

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
    // An address the system could not use at all is named as typed, without the parser's reason.
    {url: 'http://10.0.0.9/', message: 'Invalid URL: empty host', sentence: L.noHost},
    {url: 'http:///rpc', message: 'URL has no host', sentence: L.noHost},
    {url: 'http://999.1.1.1/rpc', message: 'Invalid URL: invalid IPv4 address', sentence: L.notAnAddress('999.1.1.1')},
    {url: 'http://999.1.1.1/rpc', message: 'Invalid URL: Invalid URL', sentence: L.notAnAddress('999.1.1.1')},
    {url: 'http://999.1.1.1/api.shtml', message: 'Invalid IP: 999.1.1.1', sentence: L.notAnAddress('999.1.1.1')},
    {url: 'http://10.0.0.9:99999/', message: 'Invalid URL: invalid port number', sentence: L.badPort('10.0.0.9')},
    {
      url: 'http://🐙/rpc',
      message: 'Could not resolve xn--ho8h: No such host is known. (os error 11001)',
      sentence: L.unknownName('🐙'),
    },
    {url: 'https://gw.local:8443/', message: 'gw.local resolved to no addresses', sentence: L.unknownName('gw.local')},
    // The system's error numbers are its own, not the person's.
    {
      url: 'http://192.168.1.50/api.shtml',
      message: 'Failed to connect: Connection refused (os error 111)',
      sentence: 'Couldn’t reach 192.168.1.50.',
    },
    {
      url: 'http://10.0.0.9/',
      message: 'Failed to read: An existing connection was forcibly closed by the remote host. (os error 10054)',
      sentence: 'Failed to read: An existing connection was forcibly closed by the remote host.',
    },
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
