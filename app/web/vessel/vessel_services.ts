// What the vessel model asks of areas above it: the vessel-secrets client (a new vessel's device
// password, the cached password that must not follow the user to another vessel, the background
// fetch of the secrets), the hub client (read the watches again after they were pushed) and the
// messaging client (the crew chat follows the crew). Those areas live in higher layers, so the
// start-up provides them here; until then each is a no-op.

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

const NONE: VesselServices = {
  storeDevicePassword: () => {},
  clearDevicePasswordCacheIfNot: () => {},
  fetchVesselSecrets: () => {},
  refreshHub: () => {},
  syncCrewChat: () => {},
};

let provided: VesselServices = NONE;

/** Provides (some of) the services; answers the function that takes them back. */
export function provideVesselServices(services: Partial<VesselServices>): () => void {
  const previous = provided;
  const next = {...provided, ...services};
  provided = next;
  return () => {
    if (provided === next) provided = previous;
  };
}

export function vesselServices(): VesselServices {
  return provided;
}

/** Runs a service call in the background: its failure is logged, never thrown. */
export function inBackground(what: string, call: () => unknown): void {
  try {
    const pending = call();
    if (pending instanceof Promise) pending.catch((reason: unknown) => console.warn(`${what} failed:`, reason));
  } catch (reason) {
    console.warn(`${what} failed:`, reason);
  }
}
