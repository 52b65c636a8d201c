// Starts the services every screen needs for the signed-in user (or nobody) and stops them when
// the user changes or the page goes; a service that fails to start is logged and the others run.
// Some load apart from the first view: one stopped before it loaded never starts.

import {useEffect} from 'react';

import {BACKGROUND_SERVICES, type BackgroundService} from './mounts';

export function startBackgroundServices(
  uid: string | null,
  services: readonly BackgroundService[] = BACKGROUND_SERVICES,
): () => void {
  const stops: (() => void)[] = [];
  let stopped = false;
  const start = (service: BackgroundService, run: (uid: string | null) => () => void) => {
    try {
      stops.push(run(uid));
    } catch (reason) {
      console.error(`The background service "${service.name}" did not start:`, reason);
    }
  };
  for (const service of services) {
    if ('start' in service) {
      start(service, service.start);
      continue;
    }
    service.load().then(
      (run) => {
        if (!stopped) start(service, run);
      },
      (reason) => console.error(`The background service "${service.name}" did not load:`, reason),
    );
  }
  return () => {
    stopped = true;
    for (const stop of stops.reverse()) stop();
    stops.length = 0;
  };
}

export function useBackgroundServices(uid: string | null): void {
  useEffect(() => startBackgroundServices(uid), [uid]);
}
