// The routers' base URLs: each vendor's scheme and port, the two well-known ports never written
// out, and no router without an address.

import {expect, it} from 'vitest';

import {cradlepointBaseUrl} from './cradlepoint';
import {NO_ROUTER_ADDRESS} from './driver';
import {glinetBaseUrl} from './glinet_rpc';
import {peplinkBaseUrl} from './peplink';

const VENDORS = {glinet: glinetBaseUrl, cradlepoint: cradlepointBaseUrl, peplink: peplinkBaseUrl};

it.each([
  ['glinet', ' 192.168.8.1 ', undefined, 'http://192.168.8.1'],
  ['glinet', '192.168.8.1', 443, 'https://192.168.8.1'],
  ['glinet', '192.168.8.1', 8080, 'http://192.168.8.1:8080'],
  ['cradlepoint', '192.168.0.1', null, 'http://192.168.0.1'],
  ['cradlepoint', '192.168.0.1', 443, 'https://192.168.0.1'],
  ['cradlepoint', '192.168.0.1', 8443, 'http://192.168.0.1:8443'],
  ['peplink', '192.168.50.1', undefined, 'https://192.168.50.1'],
  ['peplink', '192.168.50.1', 80, 'http://192.168.50.1'],
  ['peplink', '192.168.50.1', 8443, 'https://192.168.50.1:8443'],
] as const)('%s at %s port %s is %s', (vendor, host, port, url) => {
  expect(VENDORS[vendor](host, port)).toBe(url);
});

it.each(Object.entries(VENDORS))('%s without an address says so', (_, baseUrl) => {
  for (const host of [undefined, '', '  ']) expect(() => baseUrl(host, 80)).toThrow(NO_ROUTER_ADDRESS);
});
