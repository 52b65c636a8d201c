// A device of the virtual LAN that is a real server on this computer's loopback: each request the
// fake shell delivers to it goes out over a real socket to 127.0.0.1, and the server's answer
// comes back as the shell's LAN command gives it. For tests against a real program (the hub).

import {request as httpRequest} from 'node:http';

import type {LanDevice, LanReply} from './virtual_lan';

/** Forwards to http://127.0.0.1:{port}; a connection that fails is the command's failure sentence. */
export function loopbackDevice(port: number, timeoutMs = 20000): LanDevice {
  return (lanRequest) =>
    new Promise<LanReply>((resolve, reject) => {
      const outgoing = httpRequest(
        {
          host: '127.0.0.1',
          port,
          method: lanRequest.method,
          path: lanRequest.path,
          headers: {...lanRequest.headers, Host: `127.0.0.1:${port}`},
          timeout: timeoutMs,
        },
        (answer) => {
          const chunks: Buffer[] = [];
          answer.on('data', (chunk: Buffer) => chunks.push(chunk));
          answer.on('end', () => {
            const headers: Record<string, string> = {};
            for (const [name, value] of Object.entries(answer.headers)) {
              if (value !== undefined) headers[name] = Array.isArray(value) ? value.join(', ') : value;
            }
            resolve({status: answer.statusCode ?? 500, headers, body: Buffer.concat(chunks).toString('utf8')});
          });
          answer.on('error', (failure) => reject(`Request failed: ${failure.message}`));
        },
      );
      outgoing.on('timeout', () => outgoing.destroy(new Error(`timed out after ${timeoutMs} ms`)));
      outgoing.on('error', (failure) => reject(`Request failed: ${failure.message}`));
      outgoing.end(lanRequest.body === '' ? undefined : lanRequest.body);
    });
}
