// What the vessel model asks of areas above it: the vessel-secrets client (a new vessel's device
// password, the cached password that must not follow the user to another vessel, the background
// fetch of the secrets), the hub client (read the watches again after they were pushed) and the
// messaging client (the crew chat follows the crew). Those areas live in higher layers, so the
// start-up provides them here; one used before that throws.

import {seam} from '../base/seam';

export interface VesselServices {
  /** Keeps a new vessel's device password in the cloud's custody; caches it here when asked. */
  storeDevicePassword(vid: string, password: string, options: {cacheLocally: boolean}): unknown;
  /** Forgets the cached device password when it belongs to a vessel other than `vid`. */
  clearDevicePasswordCacheIfNot(vid: string): void;
  /** Fetches the vessel's device password and webhook secret in the background. */
  fetchVesselSecrets(vid: string): void;
  /** Asks the vessel's hub to read its watch settings again. */
  refreshHub(vid: string): void;
  /** Brings the vessel's crew chat in line with its members ("sync-crew"). */
  syncCrewChat(vid: string): unknown;
}

const services = seam<VesselServices>('the vessel services', {
  storeDevicePassword: true,
  clearDevicePasswordCacheIfNot: true,
  fetchVesselSecrets: true,
  refreshHub: true,
  syncCrewChat: true,
});

/** Provides (some of) the services; answers the function that takes them back. */
export const provideVesselServices = (next: Partial<VesselServices>): (() => void) => services.provide(next);

export const vesselServices = (): VesselServices => services.get();

/** Runs a service call in the background: its failure is logged, never thrown. */
export function inBackground(what: string, call: () => unknown): void {
  try {
    const pending = call();
    if (pending instanceof Promise) pending.catch((reason: unknown) => console.warn(`${what} failed:`, reason));
  } catch (reason) {
    console.warn(`${what} failed:`, reason);
  }
}
