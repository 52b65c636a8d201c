// A fake LinkTap gateway behind a real HTTP server on loopback, as the hub this repository builds
// reaches a gateway: each request answered with a length and the connection closed, never in
// chunks, as a gateway answers.

import {createServer, type Server} from 'node:http';
import type {AddressInfo} from 'node:net';

import type {FakeLinkTapGateway} from './fake_linktap_gateway';

export interface GatewayServer {
  /** "127.0.0.1:port", as the hub's configuration names the gateway. */
  host: string;
  close(): Promise<void>;
}

export async function gatewayServer(gateway: FakeLinkTapGateway): Promise<GatewayServer> {
  const server: Server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', async () => {
      const reply = await gateway.device({
        method: request.method ?? 'GET',
        path: request.url ?? '/',
        headers: {},
        body: Buffer.concat(chunks).toString('utf8'),
      });
      const body = Buffer.from(reply.body ?? '', 'utf8');
      response.writeHead(reply.status ?? 200, {
        ...reply.headers,
        'content-length': String(body.length),
        connection: 'close',
      });
      response.end(body);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    host: `127.0.0.1:${(server.address() as AddressInfo).port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
