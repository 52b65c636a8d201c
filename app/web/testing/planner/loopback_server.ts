// A small HTTP server on 127.0.0.1 at a free port for the planner's fakes: each fake is a handler
// that answers a method, a path, a query and a body.

import {createServer, type IncomingMessage, type Server, type ServerResponse} from 'node:http';
import type {AddressInfo} from 'node:net';

import {keepIdleConnections} from '../idle_connections';

export interface FakeRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  /** The form fields of a POST, else the query's. */
  fields: URLSearchParams;
  headers: IncomingMessage['headers'];
  body: string;
}

export interface FakeAnswer {
  status: number;
  body: string | Uint8Array;
  contentType?: string;
  /** Milliseconds to hold the answer back; `Infinity` never answers. */
  delayMs?: number;
}

export type FakeHandler = (request: FakeRequest) => FakeAnswer | Promise<FakeAnswer>;

export class LoopbackServer {
  private constructor(
    private readonly server: Server,
    readonly origin: string,
  ) {}

  static async start(handler: FakeHandler): Promise<LoopbackServer> {
    const server = keepIdleConnections(createServer((request, response) => void serve(handler, request, response)));
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const {port} = server.address() as AddressInfo;
    return new LoopbackServer(server, `http://127.0.0.1:${port}`);
  }

  close(): Promise<void> {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

async function serve(handler: FakeHandler, request: IncomingMessage, response: ServerResponse): Promise<void> {
  response.setHeader('Access-Control-Allow-Origin', '*');
  if (request.method === 'OPTIONS') {
    response.writeHead(204, {'Access-Control-Allow-Headers': '*', 'Access-Control-Allow-Methods': 'GET, POST'});
    response.end();
    return;
  }
  const chunks: Buffer[] = [];
  for await (const chunk of request as AsyncIterable<Buffer>) chunks.push(chunk);
  const body = Buffer.concat(chunks).toString('utf8');
  const url = new URL(request.url ?? '/', 'http://127.0.0.1');
  const isForm = (request.headers['content-type'] ?? '').includes('application/x-www-form-urlencoded');
  let answer: FakeAnswer;
  try {
    answer = await handler({
      method: request.method ?? 'GET',
      path: url.pathname,
      query: url.searchParams,
      fields: isForm ? new URLSearchParams(body) : url.searchParams,
      headers: request.headers,
      body,
    });
  } catch (error) {
    answer = {status: 500, body: JSON.stringify({fakeError: String(error)})};
  }
  if (answer.delayMs === Infinity) return; // the connection is closed with the server
  if (answer.delayMs) await new Promise((resolve) => setTimeout(resolve, answer.delayMs));
  response.writeHead(answer.status, {'Content-Type': answer.contentType ?? 'application/json'});
  response.end(answer.body);
}

export const json = (value: unknown, status = 200): FakeAnswer => ({status, body: JSON.stringify(value)});
