// The fake cloud for other programs' tests (the desktop app's own): a process that serves the fake
// cloud on 127.0.0.1 and a small control API beside it, built into one script with
//   vite build --ssr testing/fake_cloud/control.ts --outDir <folder>
// and started as `node <folder>/control.js --port 18471`. When both listen it prints one line,
// {"cloud": origin, "control": origin}, so the caller waits for that line, not for a time.
//
// Control calls (JSON bodies): POST /seed {path, data, readers?}; POST /write {path, data or null}
// (a change "as another device", sent to the feed's subscribers); POST /fail-next {route, status,
// body or code, times?}; POST /answer {route, status, body} (until reset); GET /calls; the feed's
// POST /feed/close {code, reason?, uid?}, POST /feed/refuse-upgrades {times, status?},
// POST /feed/disable, POST /feed/enable, POST /feed/partial {topic, collections},
// POST /feed/epoch {topic}, GET /feed/frames (what it received, tokens redacted); POST /reset;
// POST /stop.

import {createServer, type IncomingMessage, type ServerResponse} from 'node:http';
import type {AddressInfo} from 'node:net';

import {asRecord, isRecord, parseJson} from '../../base/json';
import {Reply} from './reply';
import {FakeCloud} from './server';

function option(name: string, fallback: number): number {
  const at = process.argv.indexOf(name);
  const value = at < 0 ? undefined : Number(process.argv[at + 1]);
  return value !== undefined && Number.isInteger(value) && value >= 0 ? value : fallback;
}

async function bodyOf(request: IncomingMessage): Promise<Record<string, unknown>> {
  let text = '';
  for await (const chunk of request as AsyncIterable<Buffer>) text += chunk.toString('utf8');
  return asRecord(parseJson(text));
}

function send(response: ServerResponse, status: number, body: unknown): void {
  response.writeHead(status, {'Content-Type': 'application/json'}).end(JSON.stringify(body));
}

function reply(value: unknown): {status: number; body: unknown} {
  const record = asRecord(value);
  const status = typeof record.status === 'number' ? record.status : 200;
  // A code alone makes the API's error object.
  if (record.body === undefined && typeof record.code === 'string') {
    return {status, body: {code: record.code, error: typeof record.error === 'string' ? record.error : record.code}};
  }
  return {status, body: record.body ?? null};
}

const text = (value: unknown, fallback = '') => (typeof value === 'string' ? value : fallback);

async function control(cloud: FakeCloud, request: IncomingMessage, response: ServerResponse, stop: () => void) {
  const route = `${request.method} ${new URL(request.url ?? '/', 'http://control').pathname}`;
  const body = await bodyOf(request);
  switch (route) {
    case 'POST /seed':
      if (typeof body.path !== 'string' || !isRecord(body.data))
        return send(response, 400, {error: 'seed needs path and data'});
      cloud.documents.seed(body.path, body.data, Array.isArray(body.readers) ? body.readers.map(String) : undefined);
      return send(response, 200, {});
    case 'POST /write':
      if (typeof body.path !== 'string' || !(isRecord(body.data) || body.data === null))
        return send(response, 400, {error: 'write needs path and data (an object, or null to delete)'});
      cloud.documents.write(body.path, body.data);
      return send(response, 200, {});
    case 'POST /feed/close':
      if (typeof body.code !== 'number') return send(response, 400, {error: 'close needs a code'});
      cloud.feed.closeAll(body.code, text(body.reason), typeof body.uid === 'string' ? body.uid : undefined);
      return send(response, 200, {});
    case 'POST /feed/refuse-upgrades':
      cloud.feed.refuseUpgrades(
        typeof body.times === 'number' ? body.times : 1,
        typeof body.status === 'number' ? body.status : undefined,
      );
      return send(response, 200, {});
    case 'POST /feed/disable':
      cloud.feed.disable();
      return send(response, 200, {});
    case 'POST /feed/enable':
      cloud.feed.enable();
      return send(response, 200, {});
    case 'POST /feed/partial':
      if (typeof body.topic !== 'string' || !Array.isArray(body.collections))
        return send(response, 400, {error: 'partial needs topic and collections'});
      cloud.feed.leavePartial(body.topic, body.collections.map(String));
      return send(response, 200, {});
    case 'POST /feed/epoch':
      if (typeof body.topic !== 'string') return send(response, 400, {error: 'epoch needs a topic'});
      cloud.feed.newEpoch(body.topic);
      return send(response, 200, {});
    case 'GET /feed/frames':
      return send(response, 200, {frames: cloud.feed.received});
    case 'POST /fail-next':
      if (typeof body.route !== 'string') return send(response, 400, {error: 'fail-next needs a route'});
      cloud.failNext(body.route, reply(body), typeof body.times === 'number' ? body.times : 1);
      return send(response, 200, {});
    case 'POST /answer': {
      if (typeof body.route !== 'string') return send(response, 400, {error: 'answer needs a route'});
      const {status, body: answer} = reply(body);
      cloud.override(body.route, () => new Reply(status, answer));
      return send(response, 200, {});
    }
    case 'GET /calls':
      return send(response, 200, {calls: cloud.calls});
    case 'POST /reset':
      cloud.reset();
      return send(response, 200, {});
    case 'POST /stop':
      send(response, 200, {});
      return stop();
    default:
      return send(response, 404, {error: `There is no control call ${route}.`});
  }
}

async function main(): Promise<void> {
  const cloud = await FakeCloud.start({port: option('--port', 0)});
  const server = createServer();
  const stop = () => {
    server.closeAllConnections();
    server.close();
    void cloud.close();
  };
  server.on('request', (request, response) => {
    control(cloud, request, response, stop).catch((failure: unknown) => send(response, 500, {error: String(failure)}));
  });
  await new Promise<void>((resolve) => server.listen(option('--control-port', 0), '127.0.0.1', resolve));
  const {port} = server.address() as AddressInfo;
  process.stdout.write(`${JSON.stringify({cloud: cloud.origin, control: `http://127.0.0.1:${port}`})}\n`);
  process.once('SIGTERM', stop);
}

void main();
