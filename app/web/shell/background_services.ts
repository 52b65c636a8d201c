// Starts the services every screen needs for the signed-in user (or nobody) and stops them when
// the user changes or the page goes; a service that fails to start is logged and the others run.

import {useEffect} from 'react';

import {BACKGROUND_SERVICES, type BackgroundService} from './mounts';

export function startBackgroundServices(
  uid: string | null,
  services: readonly BackgroundService[] = BACKGROUND_SERVICES,
): () => void {
  const stops: (() => void)[] = [];
  for (const service of services) {
    try {
      stops.push(service.start(uid));
    } catch (reason) {
      console.error(`The background service "${service.name}" did not start:`, reason);
    }
  }
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}

export function useBackgroundServices(uid: string | null): void {
  useEffect(() => startBackgroundServices(uid), [uid]);
}
