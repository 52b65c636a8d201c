// The HTTP server of a test's fake on loopback: it never closes a kept-alive connection the client
// is not using, and leaves that to the client.
//
// Node's server closes an idle connection after 5 s; the tests' fetch (Node's own) keeps it for 4 s
// and, when the close crosses a request it has just sent on it, fails that request ("other side
// closed") where a browser would send it again. A fake in the test's own thread sees both timers
// run late together whenever the thread was held up (a long render, a busy machine), and the next
// call of a working cloud then came back as "Could not reach the server".

import {createServer, type RequestListener, type Server} from 'node:http';

export function loopbackHttpServer(listener?: RequestListener): Server {
  const server = listener ? createServer(listener) : createServer();
  // 0: no server-side limit on an idle connection.
  server.keepAliveTimeout = 0;
  return server;
}
