// Starts the routing worker for the page and connects to it.

import {connectRouting, type RoutingClient} from './routing_client';

export function startRoutingWorker(): RoutingClient & {terminate(): void} {
  const worker = new Worker(new URL('./route_worker.ts', import.meta.url), {type: 'module'});
  const client = connectRouting(worker);
  return {
    ...client,
    terminate() {
      client.close();
      worker.terminate();
    },
  };
}
