// The virtual LAN answers as the real LAN commands do, so a wrong sentence here would mislead every
// device test.

import {describe, expect, it} from 'vitest';

import {VirtualLan} from './virtual_lan';

const lan = new VirtualLan()
  .add('192.168.1.77', (request) => ({body: request.body === '{"cmd":0}' ? '{"ret":0,"gw_id":"G1"}' : 'x'}))
  .add('192.168.1.20:8080', (request) => ({status: 401, headers: {'WWW-Authenticate': 'Digest'}, body: request.path}))
  .add('192.168.1.30', () => ({body: '<html>a camera</html>'}))
  .addName('camera.lan', '192.168.1.30')
  .addName('public.example', '203.0.113.9')
  .addName('mixed.example', '192.168.1.30', '8.8.8.8')
  .addName('six.example', 'fe80::1', '192.168.1.30')
  .addName('public-six.example', '192.168.1.30', '2001:db8::5')
  .addName('only-six.example', 'fd00::5');

const request = (url: string, timeoutMs: number | null = null) =>
  lan.answer('lan_http_request', {url, method: 'GET', headers: null, body: null, timeoutMs});

describe('lan_http_request', () => {
  it('reaches the device at its address and port', async () => {
    expect(await request('http://192.168.1.20:8080/rpc?id=1')).toEqual({
      answered: true,
      failed: false,
      value: {status: 401, body: '/rpc?id=1', headers: {'WWW-Authenticate': 'Digest'}},
    });
  });

  it.each([
    ['http://192.168.1.21/', 2500, 'Request failed: connect timed out after 2500 ms'],
    ['http://192.168.1.20/', null, 'Request failed: connect timed out after 8000 ms'],
    ['https://192.168.1.20/', null, 'lan_http_request only speaks plain http to LAN devices (got https://)'],
    ['http://8.8.8.8/', null, '8.8.8.8 is not a LAN address — refusing to dial'],
    ['http://[fd00::1]/', null, 'IPv6 targets are not supported for LAN device HTTP'],
  ])('fails %s as the real command does', async (url, timeoutMs, error) => {
    expect(await request(url, timeoutMs)).toEqual({answered: true, failed: true, error});
  });
});

const secure = (url: string) =>
  lan.answer('lan_https_request', {url, method: 'GET', headers: null, body: null, timeoutMs: null});

describe('names, and the target check of lan_https_request', () => {
  it('sends to the first address of a name whose every answer is on the LAN', async () => {
    expect(await request('http://CAMERA.lan/')).toMatchObject({value: {body: '<html>a camera</html>'}});
    // An IPv6 answer on the boat's LAN beside it: the IPv4 one is dialled.
    expect(await request('http://six.example/')).toMatchObject({value: {body: '<html>a camera</html>'}});
    // A passed https request is left to the test's https handler.
    expect(await secure('https://camera.lan:8443/x')).toEqual({answered: false});
  });

  it.each([
    [
      'https://public.example/',
      'public.example resolves to 203.0.113.9 which is not a private LAN address — refusing to dial',
    ],
    [
      'https://mixed.example/',
      'mixed.example resolves to 8.8.8.8 which is not a private LAN address — refusing to dial',
    ],
    [
      'https://public-six.example/',
      'public-six.example resolves to 2001:db8::5 which is not a private LAN address — refusing to dial',
    ],
    ['https://only-six.example/', 'IPv6 targets are not supported for LAN device HTTP'],
    ['https://nowhere.example/', 'Could not resolve nowhere.example: no such host on this LAN'],
    ['https://203.0.113.9/', '203.0.113.9 is not a LAN address — refusing to dial'],
    ['http://192.168.1.30/', 'lan_https_request only speaks https to LAN devices (got http://)'],
  ])('refuses %s as the real command does', async (url, error) => {
    expect(await secure(url)).toEqual({answered: true, failed: true, error});
  });
});

describe('raw_linktap_post and discovery', () => {
  it('posts to /api.shtml on port 80 and answers the body', async () => {
    expect(await lan.answer('raw_linktap_post', {ip: '192.168.1.77', payload: '{"cmd":0}'})).toMatchObject({
      value: '{"ret":0,"gw_id":"G1"}',
    });
    expect(await lan.answer('raw_linktap_post', {ip: '192.168.1.78', payload: '{}'})).toMatchObject({
      error: 'Failed to connect: connection timed out',
    });
    expect(await lan.answer('raw_linktap_post', {ip: 'gw.local', payload: '{}'})).toMatchObject({
      error: 'Invalid IP: invalid socket address syntax',
    });
    expect(await lan.answer('raw_linktap_post', {ip: '203.0.113.9', payload: '{}'})).toMatchObject({
      error: '203.0.113.9 is not a LAN address — refusing to dial',
    });
    expect(await lan.answer('raw_linktap_post', {ip: '[2001:db8::7]', payload: '{}'})).toMatchObject({
      error: '[2001:db8::7] is not a LAN address — refusing to dial',
    });
    expect(await lan.answer('raw_linktap_post', {ip: '[fe80::1%2]', payload: '{}'})).toMatchObject({
      error: 'Failed to connect: connection timed out',
    });
  });

  it("finds the gateways among the devices, and the computer's own addresses", async () => {
    expect(await lan.answer('discover_gateway', {})).toMatchObject({value: ['192.168.1.77']});
    expect(await lan.answer('local_ipv4s', {})).toMatchObject({value: ['10.77.0.1']});
    expect(await lan.answer('default_gateways', {})).toMatchObject({value: ['10.77.0.2']});
    expect(await lan.answer('hub_service_status', {})).toEqual({answered: false});
  });
});
