// Starts the services every screen needs when the top-level component mounts and stops them when
// it goes; a service that fails to start is logged and the others still run.

import {useEffect} from 'react';

import {BACKGROUND_SERVICES, type BackgroundService} from './mounts';

export function startBackgroundServices(services: readonly BackgroundService[] = BACKGROUND_SERVICES): () => void {
  const stops: (() => void)[] = [];
  for (const service of services) {
    try {
      stops.push(service.start());
    } catch (reason) {
      console.error(`The background service "${service.name}" did not start:`, reason);
    }
  }
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}

export function useBackgroundServices(): void {
  useEffect(() => startBackgroundServices(), []);
}
