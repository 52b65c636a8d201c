// A stand-in for the product's cloud API on loopback, for the front end's tests and, through
// control.ts, for other programs' tests; it stands in for the hosted sign-in service too
// (routes/sign_in_service.ts), so the two share their users. It checks the bearer token against the
// test accounts and the tokens its sign-in issued,
// answers the routes of routes/<area>.ts (one file per area, found by name), logs every call,
// refused ones too, and lets a test replace a route or fail its next call. What it does not know
// it refuses loudly; a route that breaks answers 500 instead of leaving the caller waiting. The
// feed (feed/) serves the documents live over a websocket and its event-stream twin; its log,
// like the call log, never holds a token or the header that carries one.

import {createServer, type IncomingMessage, type Server, type ServerResponse} from 'node:http';
import type {AddressInfo} from 'node:net';

import {messageOf} from '../../base/errors';
import {keepIdleConnections} from '../idle_connections';
import {ACCOUNTS, type Account} from './accounts';
import {DocumentStore} from './documents';
import {FakeFeed} from './feed/fake_feed';
import {FeedSockets} from './feed/websocket';
import {CloudFailure, type LoggedCall, Reply, Takeover} from './reply';
import {SignInUsers} from './sign_in_users';

export type {LoggedCall} from './reply';

export interface CloudRequest {
  method: string;
  path: string;
  /** The values of the route's ":name" segments. */
  params: Record<string, string>;
  query: URLSearchParams;
  /** The caller's user id; "" on a public route. */
  uid: string;
  /** The parsed JSON body (a form body as an object of texts); null when there is none. */
  body: unknown;
}

/** Answers the body of a 200, a Reply, or throws a CloudFailure. */
export type Handler = (request: CloudRequest, cloud: FakeCloud) => unknown;

export interface Route {
  method: string;
  /** "/api/vehicles/:vid/members": segments beginning ":" match any one segment. */
  path: string;
  /** Answered without a bearer token (redirect callbacks). */
  public?: boolean;
  handle: Handler;
}

/** A one-off answer, as fail-next and the control wrapper give it. */
export interface CannedReply {
  status: number;
  body: unknown;
}

const MAX_BODY_BYTES = 1 << 20;

// Every routes/<area>.ts, so that a new area's routes need no list.
const ROUTE_FILES = import.meta.glob<{routes: Route[]}>(['./routes/*.ts', '!./routes/*.test.ts'], {eager: true});
const ALL_ROUTES = Object.values(ROUTE_FILES).flatMap((file) => file.routes);

const routeKey = (method: string, path: string) => `${method.toUpperCase()} ${path}`;

function matches(route: Route, method: string, path: string): Record<string, string> | null {
  if (route.method !== method) return null;
  const want = route.path.split('/');
  const got = path.split('/');
  if (want.length !== got.length) return null;
  const params: Record<string, string> = {};
  for (const [i, segment] of want.entries()) {
    const actual = got[i] as string;
    if (segment.startsWith(':')) params[segment.slice(1)] = decodeURIComponent(actual);
    else if (segment !== actual) return null;
  }
  return params;
}

async function readBody(request: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request as AsyncIterable<Buffer>) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) throw new CloudFailure(413, 'too_large', 'The request body is too large.');
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString('utf8');
}

export class FakeCloud {
  readonly documents = new DocumentStore();
  /** The sign-in service's users and the tokens it issued. */
  readonly signIn: SignInUsers;
  /** Every call, refused ones included, in order of their answers. */
  readonly calls: LoggedCall[] = [];
  /** The live feed of the documents, and its controls. */
  readonly feed = new FakeFeed(this.documents);
  private readonly sockets = new FeedSockets({
    feed: this.feed,
    uidOf: (token) => this.uidOf(token),
    log: (call) => this.calls.push(call),
  });
  private readonly overrides = new Map<string, Handler>();
  private readonly failures = new Map<string, CannedReply[]>();
  private readonly areas = new Map<string, unknown>();

  private constructor(
    private readonly server: Server,
    readonly origin: string,
    accounts: readonly Account[],
  ) {
    this.signIn = new SignInUsers(accounts);
    this.feed.emailOf = (uid) => this.signIn.byUid(uid)?.email ?? null;
  }

  /** Starts on 127.0.0.1 (a free port unless one is given), accepting the test accounts' tokens. */
  static async start(options: {port?: number; accounts?: readonly Account[]} = {}): Promise<FakeCloud> {
    let cloud: FakeCloud | undefined;
    const server = keepIdleConnections(createServer((request, response) => void cloud?.serve(request, response)));
    server.on('upgrade', (request, socket, head) => {
      if (cloud) cloud.sockets.upgrade(request, socket, head);
      else socket.destroy();
    });
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(options.port ?? 0, '127.0.0.1', resolve);
    });
    const {port} = server.address() as AddressInfo;
    cloud = new FakeCloud(server, `http://127.0.0.1:${port}`, options.accounts ?? Object.values(ACCOUNTS));
    return cloud;
  }

  /** Answers "METHOD /path" with `handler` instead of its route until reset. */
  override(route: string, handler: Handler): void {
    this.overrides.set(route, handler);
  }

  /** Answers the next `times` calls of "METHOD /path" with `reply`, then the route again. */
  failNext(route: string, reply: CannedReply, times = 1): void {
    this.failures.set(route, [...(this.failures.get(route) ?? []), ...Array(times).fill(reply)]);
  }

  /** A route file's own state (codes sent, counters), made on first use and forgotten by reset. */
  area<T>(name: string, make: () => T): T {
    if (!this.areas.has(name)) this.areas.set(name, make());
    return this.areas.get(name) as T;
  }

  /** Forgets the documents, the users made, the log, the overrides, the pending failures and the areas' state. */
  reset(): void {
    this.feed.reset();
    this.documents.clear();
    this.signIn.reset();
    this.calls.length = 0;
    this.overrides.clear();
    this.failures.clear();
    this.areas.clear();
  }

  /** The user a bearer or feed token belongs to. */
  uidOf(token: string): string | undefined {
    return this.signIn.uidOf(token);
  }

  close(): Promise<void> {
    this.feed.closeAll(1001, 'going away');
    this.sockets.close();
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }

  private async serve(request: IncomingMessage, response: ServerResponse): Promise<void> {
    // The front end calls from its own origin, so every answer carries the cross-origin grant.
    response.setHeader('Access-Control-Allow-Origin', request.headers.origin ?? '*');
    response.setHeader('Vary', 'Origin');
    if (request.method === 'OPTIONS') {
      response.writeHead(204, {
        'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE',
        // The sign-in SDK sends headers of its own (client version, app id) as well.
        'Access-Control-Allow-Headers': [
          'Authorization, Content-Type',
          request.headers['access-control-request-headers'],
        ]
          .filter(Boolean)
          .join(', '),
        'Access-Control-Max-Age': '600',
      });
      response.end();
      return;
    }
    const method = request.method ?? 'GET';
    const url = new URL(request.url ?? '/', this.origin);
    const logged: LoggedCall = {method, path: url.pathname, uid: null, body: null, status: 500};
    let status: number;
    let body: unknown;
    try {
      ({status, body} = await this.answer(request, url, logged));
    } catch (failure) {
      if (failure instanceof CloudFailure) {
        status = failure.status;
        body = {code: failure.code, error: failure.message};
      } else {
        // A fault of the fake or of its route: say so, and answer rather than hang.
        console.error(`fake cloud: ${method} ${url.pathname} failed:`, failure);
        status = 500;
        body = {code: 'internal', error: `The fake cloud failed: ${messageOf(failure, String(failure))}`};
      }
    }
    logged.status = status;
    this.calls.push(logged);
    if (body instanceof Takeover) {
      body.start(response);
      return;
    }
    if (body === null || body === undefined) {
      response.writeHead(status).end();
    } else {
      response.writeHead(status, {'Content-Type': 'application/json'}).end(JSON.stringify(body));
    }
  }

  private async answer(request: IncomingMessage, url: URL, logged: LoggedCall): Promise<CannedReply> {
    const method = logged.method;
    let found: {route: Route; params: Record<string, string>} | null = null;
    for (const route of ALL_ROUTES) {
      const params = matches(route, method, url.pathname);
      if (params) {
        found = {route, params};
        break;
      }
    }
    const uid = found?.route.public ? '' : this.caller(request);
    logged.uid = found?.route.public ? null : uid;
    const text = await readBody(request);
    let body: unknown = null;
    if (text !== '' && /^application\/x-www-form-urlencoded/.test(request.headers['content-type'] ?? '')) {
      body = Object.fromEntries(new URLSearchParams(text));
    } else if (text !== '') {
      try {
        body = JSON.parse(text);
      } catch {
        throw new CloudFailure(400, 'bad_request', 'The request body is not JSON.');
      }
    }
    logged.body = body;
    if (!found) throw new CloudFailure(404, 'not_found', `There is no ${method} ${url.pathname} in this API.`);
    const key = routeKey(method, found.route.path);
    const failure = this.failures.get(key)?.shift();
    if (failure) return failure;
    const handle = this.overrides.get(key) ?? found.route.handle;
    const answer = await handle(
      {method, path: url.pathname, params: found.params, query: url.searchParams, uid, body},
      this,
    );
    if (answer instanceof Reply) return {status: answer.status, body: answer.body};
    return {status: 200, body: answer};
  }

  private caller(request: IncomingMessage): string {
    const match = /^Bearer (\S+)$/.exec(request.headers.authorization ?? '');
    const uid = match ? this.uidOf(match[1] as string) : undefined;
    if (uid === undefined) throw new CloudFailure(401, 'unauthenticated', 'Sign in again — this session is not valid.');
    return uid;
  }
}
