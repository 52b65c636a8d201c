// Serves a built front end on 127.0.0.1 as the desktop app serves it to its web view: the files of
// the build, every HTML page under the content security policy completed for that response.

import {readFile} from 'node:fs/promises';
import {createServer, type Server} from 'node:http';
import type {AddressInfo} from 'node:net';
import {extname, join, normalize} from 'node:path';

import {completePagePolicy} from './content_policy';

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.jpg': 'image/jpeg',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

export interface ServedFile {
  type: string;
  body: string;
}

export class PageServer {
  /** Files served instead of the build's, by path (an older build's leftovers, test pages). */
  readonly overrides = new Map<string, ServedFile>();
  /** The policy text sent with each HTML response, newest last. */
  readonly sentPolicies: string[] = [];

  private constructor(
    private readonly server: Server,
    readonly origin: string,
  ) {}

  static async start(root: string, policy: string): Promise<PageServer> {
    let self: PageServer | undefined;
    const server = createServer(async (request, response) => {
      const path = new URL(request.url ?? '/', 'http://page').pathname;
      const file = path === '/' ? '/index.html' : path;
      let type = CONTENT_TYPES[extname(file)] ?? 'application/octet-stream';
      let body: string | Buffer;
      const override = self?.overrides.get(file);
      if (override) {
        ({type, body} = override);
      } else {
        const local = normalize(join(root, file));
        if (!local.startsWith(normalize(root))) {
          response.writeHead(403).end();
          return;
        }
        try {
          body = await readFile(local);
        } catch {
          response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found');
          return;
        }
      }
      const headers: Record<string, string> = {'Content-Type': type, 'Cache-Control': 'no-store'};
      if (file.endsWith('.html')) {
        const completed = completePagePolicy(policy, body.toString());
        body = completed.page;
        headers['Content-Security-Policy'] = completed.policy;
        self?.sentPolicies.push(completed.policy);
      }
      response.writeHead(200, headers).end(body);
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const {port} = server.address() as AddressInfo;
    self = new PageServer(server, `http://127.0.0.1:${port}`);
    return self;
  }

  close(): Promise<void> {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}
