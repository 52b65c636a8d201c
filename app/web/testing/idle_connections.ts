// A test's HTTP server on loopback and its client run in one worker. When a long render or a busy
// machine holds the worker past the server's keep-alive limit, the server's overdue timer closes an
// idle connection in the same turn as the client sends its next request on it, and that request
// fails as if the server were unreachable. A test's server keeps idle connections open until the
// client closes them or the test closes the server.

import type {Server} from 'node:http';

export function keepIdleConnections<S extends Server>(server: S): S {
  server.keepAliveTimeout = 0;
  return server;
}
