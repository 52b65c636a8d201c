// The control wrapper as another program uses it: built into one script, started with node, steered
// over HTTP.

import {type ChildProcess, spawn} from 'node:child_process';
import {once} from 'node:events';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {createInterface} from 'node:readline';
import {build} from 'vite';
import {afterAll, beforeAll, expect, it} from 'vitest';
import WebSocket from 'ws';

import {ACCOUNTS} from './accounts';

const WEB = resolve(import.meta.dirname, '../..');
const out = mkdtempSync(join(tmpdir(), 'ovik-fake-cloud-'));
let child: ChildProcess;
let origins: {cloud: string; control: string};

beforeAll(async () => {
  await build({
    root: WEB,
    logLevel: 'warn',
    build: {ssr: resolve(WEB, 'testing/fake_cloud/control.ts'), outDir: out, emptyOutDir: true},
  });
  child = spawn(process.execPath, [join(out, 'control.js'), '--port', '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  // Ready when it says so: the first line names both servers.
  const [line] = await once(createInterface({input: child.stdout as NodeJS.ReadableStream}), 'line');
  origins = JSON.parse(line);
  // A bundle build is seconds on a quiet machine and minutes on one whose every core is busy.
}, 600000);

afterAll(() => {
  child?.kill();
  rmSync(out, {recursive: true, force: true});
});

const steer = (path: string, body?: unknown) =>
  fetch(`${origins.control}${path}`, {method: body === undefined ? 'GET' : 'POST', body: JSON.stringify(body)});

const read = (get: string) =>
  fetch(`${origins.cloud}/api/read`, {
    method: 'POST',
    headers: {Authorization: `Bearer ${ACCOUNTS.ann.idToken}`},
    body: JSON.stringify({get}),
  });

it('serves seeded documents, fails on request and reports its calls', async () => {
  expect((await steer('/seed', {path: 'vehicles/v1', data: {name: 'Sea Owl'}})).status).toBe(200);
  expect(await (await read('vehicles/v1')).json()).toEqual({doc: {path: 'vehicles/v1', data: {name: 'Sea Owl'}}});

  await steer('/fail-next', {route: 'POST /api/read', status: 503, body: {code: 'unavailable', error: 'Later.'}});
  expect((await read('vehicles/v1')).status).toBe(503);
  await steer('/answer', {route: 'POST /api/read', status: 200, body: {doc: null}});
  expect(await (await read('vehicles/v1')).json()).toEqual({doc: null});

  const {calls} = await (await steer('/calls')).json();
  expect(calls.map((c: {status: number}) => c.status)).toEqual([200, 503, 200]);
  await steer('/reset', {});
  expect(await (await read('vehicles/v1')).json()).toEqual({doc: null});
  expect((await steer('/nothing', {})).status).toBe(404);
});

it('steers the feed: a write as another device, a refused upgrade, a close with a code, the frames received', async () => {
  await steer('/seed', {path: 'users/ann', data: {n: 1}});
  await steer('/feed/refuse-upgrades', {times: 1, status: 502});
  const open = () => {
    const socket = new WebSocket(`${origins.cloud.replace(/^http/, 'ws')}/api/feed?v=1`, [
      'sw.feed.v1',
      `sw.token.${ACCOUNTS.ann.idToken}`,
    ]);
    const frames: Record<string, unknown>[] = [];
    socket.on('message', (data) => frames.push(JSON.parse(data.toString())));
    const closed = new Promise<number>((resolve) => socket.on('close', resolve));
    socket.on('error', () => {});
    const frame = async (t: string) => {
      while (!frames.some((f) => f.t === t)) await new Promise((resolve) => socket.once('message', resolve));
      return frames.find((f) => f.t === t);
    };
    return {socket, frame, closed};
  };
  expect(await open().closed).toBe(1006);
  const client = open();
  await client.frame('ready');
  client.socket.send(JSON.stringify({t: 'sub', topic: 'user'}));
  await client.frame('snapshot');
  await steer('/write', {path: 'users/ann', data: {n: 2}});
  expect(await client.frame('patch')).toMatchObject({topic: 'user', ops: [{path: 'users/ann', data: {n: 2}}]});
  await steer('/feed/close', {code: 4409, reason: 'superseded'});
  expect(await client.closed).toBe(4409);
  const {frames} = await (await steer('/feed/frames')).json();
  expect(frames).toEqual([
    {session: expect.any(String), uid: 'ann', via: 'websocket', frame: {t: 'sub', topic: 'user'}},
  ]);
  await steer('/reset', {});
});

it('stops on request', async () => {
  const exited = new Promise((resolve) => child.once('exit', resolve));
  await steer('/stop', {});
  await exited;
});
