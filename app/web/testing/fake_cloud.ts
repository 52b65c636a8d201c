// A stand-in for the product's cloud API on loopback, for the front end's tests: it owns a set of
// seeded documents and answers one-off reads for callers that present a known bearer token.
// It grows with the calls the front end makes; what it does not know it refuses loudly.

import {createServer, type IncomingMessage, type Server, type ServerResponse} from 'node:http';
import type {AddressInfo} from 'node:net';

export type JsonRecord = Record<string, unknown>;

interface Document {
  data: JsonRecord;
  /** Users who may read it; everyone signed in when absent. */
  readers?: ReadonlySet<string>;
}

const MAX_BODY_BYTES = 1 << 20;

class HttpFailure extends Error {
  constructor(readonly status: number, readonly code: string, message: string) { super(message); }
}

const isRecord = (value: unknown): value is JsonRecord =>
    typeof value === 'object' && value !== null && !Array.isArray(value);

async function readBody(request: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request as AsyncIterable<Buffer>) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) throw new HttpFailure(413, 'too_large', 'The request body is too large.');
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString('utf8');
}

export class FakeCloud {
  private readonly documents = new Map<string, Document>();
  /** Every call that passed the bearer check, in order: method, path and the caller's uid. */
  readonly calls: {method: string; path: string; uid: string; body: unknown}[] = [];

  private constructor(
      private readonly server: Server, readonly origin: string, private readonly tokens: ReadonlyMap<string, string>) {}

  /** Starts on 127.0.0.1 at a free port; `tokens` maps each accepted ID token to its user id. */
  static async start(tokens: Record<string, string>): Promise<FakeCloud> {
    let cloud: FakeCloud|undefined;
    const server = createServer((request, response) => void cloud?.handle(request, response));
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const {port} = server.address() as AddressInfo;
    cloud = new FakeCloud(server, `http://127.0.0.1:${port}`, new Map(Object.entries(tokens)));
    return cloud;
  }

  seed(path: string, data: JsonRecord, readers?: string[]): void {
    const document: Document = {data};
    if (readers) document.readers = new Set(readers);
    this.documents.set(path, document);
  }

  close(): Promise<void> {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }

  private async handle(request: IncomingMessage, response: ServerResponse): Promise<void> {
    // The front end calls from its own origin, so every answer carries the cross-origin grant.
    response.setHeader('Access-Control-Allow-Origin', request.headers.origin ?? '*');
    response.setHeader('Vary', 'Origin');
    if (request.method === 'OPTIONS') {
      response.writeHead(204, {
        'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE',
        'Access-Control-Allow-Headers': 'Authorization, Content-Type',
        'Access-Control-Max-Age': '600',
      });
      response.end();
      return;
    }
    try {
      const uid = this.caller(request);
      const path = new URL(request.url ?? '/', this.origin).pathname;
      const text = await readBody(request);
      let body: unknown = null;
      if (text !== '') {
        try {
          body = JSON.parse(text);
        } catch {
          throw new HttpFailure(400, 'bad_request', 'The request body is not JSON.');
        }
      }
      this.calls.push({method: request.method ?? '', path, uid, body});
      if (request.method === 'POST' && path === '/api/read') {
        this.reply(response, 200, this.read(uid, body));
        return;
      }
      throw new HttpFailure(404, 'not_found', `There is no ${request.method} ${path} in this API.`);
    } catch (failure) {
      if (!(failure instanceof HttpFailure)) throw failure;
      this.reply(response, failure.status, {code: failure.code, error: failure.message});
    }
  }

  private caller(request: IncomingMessage): string {
    const match = /^Bearer (\S+)$/.exec(request.headers.authorization ?? '');
    const uid = match ? this.tokens.get(match[1] as string) : undefined;
    if (uid === undefined) throw new HttpFailure(401, 'unauthenticated', 'Sign in again — this session is not valid.');
    return uid;
  }

  private readable(uid: string, path: string): JsonRecord|null {
    const document = this.documents.get(path);
    if (!document) return null;
    if (document.readers && !document.readers.has(uid)) {
      throw new HttpFailure(403, 'forbidden', 'You do not have access to that.');
    }
    return document.data;
  }

  private read(uid: string, body: unknown): JsonRecord {
    if (isRecord(body) && typeof body.get === 'string' && body.get !== '') {
      const data = this.readable(uid, body.get);
      return {doc: data === null ? null : {path: body.get, data}};
    }
    if (isRecord(body) && isRecord(body.query) && typeof body.query.collection === 'string') {
      const {collection, where, orderBy, limit} = body.query;
      if (where !== undefined || orderBy !== undefined) {
        throw new HttpFailure(400, 'unsupported_query', 'This test cloud reads whole collections only.');
      }
      const docs: JsonRecord[] = [];
      for (const [path, document] of [...this.documents].sort(([a], [b]) => a.localeCompare(b))) {
        const rest = path.startsWith(`${collection}/`) ? path.slice(collection.length + 1) : null;
        if (rest === null || rest.includes('/')) continue;
        if (document.readers && !document.readers.has(uid)) continue;
        docs.push({path, data: document.data});
      }
      return {docs: typeof limit === 'number' ? docs.slice(0, Math.max(0, limit)) : docs};
    }
    throw new HttpFailure(400, 'bad_request', 'A read needs {get: path} or {query: {collection}}.');
  }

  private reply(response: ServerResponse, status: number, body: unknown): void {
    response.writeHead(status, {'Content-Type': 'application/json'});
    response.end(JSON.stringify(body));
  }
}
