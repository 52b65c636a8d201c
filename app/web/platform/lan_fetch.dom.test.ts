import {afterEach, describe, expect, it, vi} from 'vitest';

import {installFakeShell} from '../testing/fake_shell';
import {LAN_FAILURE_TEXTS} from './fetch_errors';
import {lanFetch, nativeFetch, unifiedFetch} from './lan_fetch';
import {LAN_TARGET_TEXTS, LanTargetError} from './lan_target';

const pageFetch = vi.fn<typeof fetch>();

function stubPageFetch(): void {
  pageFetch.mockReset();
  pageFetch.mockResolvedValue(new Response('{"page":true}', {status: 203, headers: {'X-From': 'page'}}));
  vi.stubGlobal('fetch', pageFetch);
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('nativeFetch in the desktop shell', () => {
  const plainHttp = ['http://192.168.8.1/rpc', 'HTTP://192.168.8.1/rpc', 'Http://10.0.0.1:8080/'];
  for (const url of plainHttp) {
    it(`sends ${url} through lan_http_request, never the page's fetch`, async () => {
      stubPageFetch();
      const shell = installFakeShell();
      shell.answer('lan_http_request', () => ({status: 401, body: '{"e":1}', headers: {'WWW-Authenticate': 'Digest'}}));
      const response = await nativeFetch(url, {method: 'POST', body: '{}', timeoutMs: 2500});
      expect(shell.calls).toEqual([
        {
          command: 'lan_http_request',
          args: {url, method: 'POST', headers: null, body: '{}', timeoutMs: 2500},
        },
      ]);
      expect(response.ok).toBe(false);
      expect(response.status).toBe(401);
      expect(await response.json()).toEqual({e: 1});
      expect(response.getHeader('www-authenticate')).toBe('Digest');
      expect(pageFetch).not.toHaveBeenCalled();
    });
  }

  it('fills the defaults of lan_http_request', async () => {
    const shell = installFakeShell();
    shell.lan.add('192.168.8.1', () => ({body: 'ok'}));
    await nativeFetch('http://192.168.8.1/');
    expect(shell.calls[0]?.args).toEqual({
      url: 'http://192.168.8.1/',
      method: 'GET',
      headers: null,
      body: null,
      timeoutMs: null,
    });
  });

  it('turns a refused LAN address into a sentence, keeping the cause', async () => {
    const shell = installFakeShell();
    shell.answer('lan_http_request', () => {
      throw 'Request failed: error sending request: tcp connect error: Connection refused after 2500 ms';
    });
    const failure = nativeFetch('http://192.168.1.20/status');
    await expect(failure).rejects.toThrow('Couldn’t reach 192.168.1.20 — no answer in 3 seconds.');
    await expect(failure).rejects.toHaveProperty('cause.name', 'NativeCommandError');
  });

  it('sends an https address through the HTTP add-on', async () => {
    stubPageFetch();
    const shell = installFakeShell();
    shell.answerHttp((request) => ({
      status: 200,
      headers: [['Content-Type', 'application/json']],
      body: JSON.stringify({echo: request.url, method: request.method, data: request.data}),
    }));
    const response = await nativeFetch('https://api.example.test/v1', {method: 'PUT', body: 'x', headers: {A: 'b'}});
    expect(response.ok).toBe(true);
    expect(await response.json()).toEqual({echo: 'https://api.example.test/v1', method: 'PUT', data: 'x'});
    expect(response.getHeader('content-type')).toBe('application/json');
    expect(shell.calls.map((c) => c.command)).toEqual([
      'plugin:http|fetch',
      'plugin:http|fetch_send',
      'plugin:http|fetch_read_body',
    ]);
    expect(shell.calls[0]?.args).toEqual({
      clientConfig: {method: 'PUT', url: 'https://api.example.test/v1', headers: [['A', 'b']], data: 'x'},
    });
    expect(pageFetch).not.toHaveBeenCalled();
  });

  it('cancels an https request that outlives its time-out', async () => {
    vi.useFakeTimers();
    try {
      const shell = installFakeShell();
      shell.answerHttp(() => new Promise(() => {}));
      const failure = nativeFetch('https://slow.example.test/', {timeoutMs: 1000});
      const settled = expect(failure).rejects.toThrow('Request timed out after 1000 ms');
      await vi.advanceTimersByTimeAsync(999);
      expect(shell.calls.map((c) => c.command)).not.toContain('plugin:http|fetch_cancel');
      await vi.advanceTimersByTimeAsync(1);
      // The add-on ends a cancelled request with its own failure; the caller sees the time-out.
      await settled;
      expect(shell.calls.at(-1)).toMatchObject({command: 'plugin:http|fetch_cancel'});
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('nativeFetch in a browser', () => {
  it("uses the page's fetch with the caller's options", async () => {
    stubPageFetch();
    const response = await nativeFetch('http://192.168.8.1/rpc', {method: 'POST', body: '{}'});
    expect(pageFetch).toHaveBeenCalledWith('http://192.168.8.1/rpc', {method: 'POST', body: '{}'});
    expect(response.status).toBe(203);
    expect(response.getHeader('x-from')).toBe('page');
  });
});

describe('unifiedFetch', () => {
  const gateways = ['http://192.168.1.77/api.shtml', 'HTTP://192.168.1.77/api.shtml', 'Http://192.168.1.77'];
  it.each(gateways)('posts %s to the gateway through raw_linktap_post and reports ok whatever it said', async (url) => {
    stubPageFetch();
    const shell = installFakeShell();
    shell.lan.add('192.168.1.77', () => ({status: 500, body: '{"ret":5,"result":"busy"}'}));
    const response = await unifiedFetch(url, {method: 'POST', body: '{"cmd":0}'});
    expect(shell.calls).toEqual([{command: 'raw_linktap_post', args: {ip: '192.168.1.77', payload: '{"cmd":0}'}}]);
    expect(shell.lan.requests).toMatchObject([{address: '192.168.1.77:80', path: '/api.shtml', body: '{"cmd":0}'}]);
    expect(response.ok).toBe(true);
    expect(response.status).toBe(200);
    expect(await response.text()).toBe('{"ret":5,"result":"busy"}');
    expect(pageFetch).not.toHaveBeenCalled();
  });

  it('says in its own words why the gateway could not be reached', async () => {
    stubPageFetch();
    const shell = installFakeShell();
    shell.fail('raw_linktap_post', 'Failed to connect: Connection refused (os error 111)');
    await expect(unifiedFetch('http://192.168.1.77/api.shtml', {method: 'POST', body: '{}'})).rejects.toThrow(
      /^Couldn’t reach 192\.168\.1\.77\.$/,
    );
  });

  it("takes an https address, whatever the case of its scheme, to the page's fetch", async () => {
    stubPageFetch();
    const shell = installFakeShell();
    await unifiedFetch('HTTPS://192.168.1.77/api', {method: 'POST', body: 'x'});
    expect(pageFetch).toHaveBeenCalledOnce();
    expect(shell.calls).toEqual([]);
  });

  it("takes other requests to the page's fetch with a time-out", async () => {
    stubPageFetch();
    installFakeShell();
    await unifiedFetch('http://192.168.1.77/api.shtml');
    await unifiedFetch('https://192.168.1.77/api', {method: 'POST', body: 'x'});
    expect(pageFetch).toHaveBeenCalledTimes(2);
    expect(pageFetch.mock.calls[1]?.[1]).toMatchObject({method: 'POST', body: 'x', signal: expect.any(AbortSignal)});
  });

  it('takes no name to a road that could not dial the address it checked', async () => {
    stubPageFetch();
    const shell = installFakeShell();
    shell.lan.addName('gw.example.test', '192.168.1.77');
    for (const init of [{method: 'POST', body: '{}'}, {method: 'GET'}]) {
      await expect(unifiedFetch('https://gw.example.test/api', init)).rejects.toThrow(
        LAN_TARGET_TEXTS.nameNotAddress('gw.example.test'),
      );
    }
    expect(shell.calls).toEqual([]);
    expect(pageFetch).not.toHaveBeenCalled();
  });
});

describe('a request meant for a LAN device', () => {
  const refusals: [string, string][] = [
    ['https://203.0.113.9/api/login', '203.0.113.9 is not a LAN address — refusing to dial'],
    ['https://0xcb.0.113.9/', '203.0.113.9 is not a LAN address — refusing to dial'],
    [
      'https://router.attacker.example/api/login',
      'router.attacker.example resolves to 203.0.113.9 which is not a private LAN address — refusing to dial',
    ],
    ['https://nowhere.example/', LAN_FAILURE_TEXTS.unknownName('nowhere.example')],
    ['https://[fd00::1]/', 'IPv6 targets are not supported for LAN device HTTP'],
  ];
  it.each(refusals)('sends nothing to %s on the https road and says why', async (url, sentence) => {
    stubPageFetch();
    const shell = installFakeShell();
    shell.lan.addName('router.attacker.example', '203.0.113.9');
    shell.answerHttp(() => ({status: 200, body: '{}'}));
    const failure = lanFetch(url, {method: 'POST', body: '{"password":"secret"}'});
    await expect(failure).rejects.toThrow(sentence);
    await expect(failure).rejects.toBeInstanceOf(LanTargetError);
    expect(shell.calls.map((c) => c.command).filter((c) => c.startsWith('plugin:http'))).toEqual([]);
    expect(pageFetch).not.toHaveBeenCalled();
  });

  // The desktop app's own wording of an address it cannot use (its URL parser's reason, the name
  // it looked up written as "xn--…") is not what the page says.
  it.each([
    ['http://999.1.1.1/rpc', LAN_FAILURE_TEXTS.notAnAddress('999.1.1.1'), Error],
    ['http://🐙/rpc', LAN_FAILURE_TEXTS.unknownName('🐙'), LanTargetError],
    ['https://🐙:8443/', LAN_FAILURE_TEXTS.unknownName('🐙'), LanTargetError],
  ] as const)('says in its own words that %s names no device it can ask', async (url, sentence, kind) => {
    const shell = installFakeShell();
    shell.answerHttp(() => ({status: 200, body: '{}'}));
    const failure = lanFetch(url);
    await expect(failure).rejects.toThrow(sentence);
    await expect(failure).rejects.toBeInstanceOf(kind);
    expect(shell.lan.requests).toEqual([]);
  });

  it('reaches a LAN address, or a name the app found on the LAN, over https in one step', async () => {
    const shell = installFakeShell();
    shell.lan.addName('router.lan', '192.168.50.1');
    const urls: string[] = [];
    shell.answerHttp((request) => {
      urls.push(request.url);
      return {status: 200, headers: [['X-Seen', 'yes']], body: '{"ok":1}'};
    });
    const answer = await lanFetch('https://192.168.50.1/api');
    await lanFetch('https://router.lan:8443/api', {method: 'POST', body: '{"a":1}', headers: {A: 'b'}, timeoutMs: 900});
    expect(urls).toEqual(['https://192.168.50.1/api', 'https://router.lan:8443/api']);
    expect(await answer.json()).toEqual({ok: 1});
    expect(answer.getHeader('x-seen')).toBe('yes');
    // The app checks the target in the same command that dials it: nothing asks first.
    expect(shell.calls).toEqual([
      {
        command: 'lan_https_request',
        args: {url: 'https://192.168.50.1/api', method: 'GET', headers: null, body: null, timeoutMs: null},
      },
      {
        command: 'lan_https_request',
        args: {url: 'https://router.lan:8443/api', method: 'POST', headers: {A: 'b'}, body: '{"a":1}', timeoutMs: 900},
      },
    ]);
  });

  it('says a failed https exchange as a sentence, and a refused target as the refusal', async () => {
    const shell = installFakeShell();
    shell.fail('lan_https_request', 'could not connect to 192.168.50.1:443 (Connection refused)');
    const failure = lanFetch('https://192.168.50.1/api');
    await expect(failure).rejects.toThrow('Couldn’t reach 192.168.50.1.');
    await expect(failure).rejects.not.toBeInstanceOf(LanTargetError);
    shell.fail('lan_http_request', 'router.attacker.example resolved to no addresses');
    await expect(lanFetch('http://router.attacker.example/')).rejects.toBeInstanceOf(LanTargetError);
  });

  it('leaves the plain-http check to the app, which makes it itself', async () => {
    const shell = installFakeShell();
    await expect(lanFetch('http://203.0.113.9/')).rejects.toThrow(
      '203.0.113.9 is not a LAN address — refusing to dial',
    );
    expect(shell.calls.map((c) => c.command)).toEqual(['lan_http_request']);
  });

  it('takes no gateway post to an address outside the LAN', async () => {
    const shell = installFakeShell();
    await expect(unifiedFetch('http://203.0.113.9/api.shtml', {method: 'POST', body: '{}'})).rejects.toThrow(
      '203.0.113.9 is not a LAN address — refusing to dial',
    );
    expect(shell.calls).toEqual([]);
  });

  it("in a browser takes LAN addresses, and names only when they are the hub's that served the page", async () => {
    stubPageFetch();
    await lanFetch('http://192.168.50.1/api');
    await expect(lanFetch('http://8.8.8.8/')).rejects.toThrow('8.8.8.8 is not a LAN address — refusing to dial');
    await expect(lanFetch('https://router.attacker.example/')).rejects.toThrow(
      LAN_TARGET_TEXTS.nameNeedsDesktop('router.attacker.example'),
    );
    window.__SW_HUB_SERVED__ = true;
    try {
      await lanFetch(`${window.location.origin}/api/hub/status`);
    } finally {
      delete window.__SW_HUB_SERVED__;
    }
    expect(pageFetch.mock.calls.map(([url]) => url)).toEqual([
      'http://192.168.50.1/api',
      `${window.location.origin}/api/hub/status`,
    ]);
  });
});
