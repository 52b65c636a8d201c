// The error capture: console lines redacted and kept to the newest, window errors and rejections,
// and the page's failed requests against a real loopback server; removing it restores everything.

import {createServer, type Server} from 'node:http';
import type {AddressInfo} from 'node:net';

import {afterAll, afterEach, beforeAll, describe, expect, it, vi} from 'vitest';

import {keepIdleConnections} from '../testing/idle_connections';

import {
  clearErrorCapture,
  consoleRecords,
  fetchRecords,
  installErrorCapture,
  MAX_CONSOLE_RECORDS,
} from './error_capture';

let server: Server;
let origin: string;
beforeAll(async () => {
  server = createServer((request, response) => {
    response.setHeader('Access-Control-Allow-Origin', '*');
    response.statusCode = request.url?.startsWith('/missing') ? 404 : 200;
    response.end('{}');
  });
  keepIdleConnections(server);
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

let remove = () => {};
afterEach(() => {
  remove();
  clearErrorCapture();
  vi.restoreAllMocks();
});

function install(now = () => 1000) {
  // The console lines still reach the real console, which the test keeps quiet.
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  remove = installErrorCapture(now);
}

describe('console lines', () => {
  it('records errors and warnings redacted, the bearer token as "[redacted]"', () => {
    install();
    console.error('refresh failed:', 'Authorization: Bearer abc123.def', {status: 401});
    console.warn('sent to', 'ann@example.test');
    expect(consoleRecords()).toEqual([
      {t: 1000, level: 'error', msg: 'refresh failed: Authorization: Bearer [redacted] {"status":401}'},
      {t: 1000, level: 'warn', msg: 'sent to [email]'},
    ]);
  });

  it('writes an error with its name, message and three lines of its stack, cut to 600 characters', () => {
    install();
    const error = new TypeError('x is undefined');
    error.stack =
      'TypeError: x is undefined\n    at a (app.js:1)\n    at b (app.js:2)\n    at c (app.js:3)\n    at d (app.js:4)';
    console.error(error);
    console.error('word '.repeat(200));
    const [first, second] = consoleRecords();
    expect(first?.msg).toBe('TypeError: x is undefined @ at a (app.js:1) | at b (app.js:2) | at c (app.js:3)');
    expect(second?.msg).toHaveLength(600);
  });

  it('keeps the newest hundred', () => {
    install();
    for (let i = 0; i < MAX_CONSOLE_RECORDS + 5; i++) console.warn(`line ${i}`);
    expect(consoleRecords()).toHaveLength(MAX_CONSOLE_RECORDS);
    expect(consoleRecords()[0]?.msg).toBe('line 5');
  });

  it('records window errors and unhandled rejections', () => {
    install();
    window.dispatchEvent(new ErrorEvent('error', {message: 'boom', filename: 'https://app.test/a.js?v=1', lineno: 7}));
    const rejection = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(rejection, 'reason', {value: new Error('lost')});
    window.dispatchEvent(rejection);
    expect(consoleRecords().map((r) => r.msg)).toEqual([
      'boom @ https://app.test/a.js:7',
      expect.stringMatching(/^Unhandled rejection: Error: lost/),
    ]);
  });
});

describe('requests', () => {
  it('records answers outside 2xx and failures, by origin and path only, and not aborts', async () => {
    let clock = 0;
    install(() => (clock += 5));
    await fetch(`${origin}/fine`);
    await fetch(`${origin}/missing/ann@example.test?token=x`, {method: 'post', body: '{}'});
    await expect(fetch('http://127.0.0.1:9/refused')).rejects.toThrow();
    const abort = new AbortController();
    abort.abort();
    await expect(fetch(`${origin}/fine`, {signal: abort.signal})).rejects.toThrow();
    const [missing, refused, ...rest] = fetchRecords();
    expect(missing).toEqual({t: 10, method: 'POST', url: `${origin}/missing/[redacted]`, status: 404, ms: 5});
    expect(refused).toMatchObject({method: 'GET', url: 'http://127.0.0.1:9/refused', status: null});
    expect(refused?.error?.length).toBeGreaterThan(0);
    expect(rest).toEqual([]);
  });

  it('is removed again, restoring the console and fetch', () => {
    const pageFetch = window.fetch;
    install();
    const wrapped = console.error;
    remove();
    expect(console.error).not.toBe(wrapped);
    expect(window.fetch).toBe(pageFetch);
    console.error('after');
    expect(consoleRecords()).toEqual([]);
  });
});
