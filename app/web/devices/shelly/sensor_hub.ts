// What the sensor wiring needs of the vessel's hub: where it is, a probe on the LAN, the search
// for it, its configuration and its status. The hub client provides these at start-up
// (the hub area sits beside this one and may not be imported from here); one used before that
// throws.

import type {JsonRecord} from '../../base/json';
import {isLoopbackAddress} from '../../base/lan_address';
import {seam} from '../../base/seam';

export interface SensorHub {
  hubHost(): string;
  hubPort(): number;
  /** The hub's status at an address with this member's key; null when it does not answer. */
  probe(host: string, port: number): Promise<JsonRecord | null>;
  /** Finds the vessel's hub on the local networks; its host, or null. */
  locate(): Promise<string | null>;
  configure(body: JsonRecord): Promise<unknown>;
  /** The hub's status (for its capabilities); null when it cannot be read. */
  status(): Promise<JsonRecord | null>;
}

const hub = seam<SensorHub>('the sensor hub', {
  hubHost: true,
  hubPort: true,
  probe: true,
  locate: true,
  configure: true,
  status: true,
});

export const provideSensorHub = (next: Partial<SensorHub>): (() => void) => hub.provide(next);

export const sensorHub = (): SensorHub => hub.get();

/** This machine as a host: its loopback addresses (bracketed or not), "localhost", or 0.0.0.0. */
export function isLoopbackHost(host: string): boolean {
  const text = host.trim().replace(/^\[(.*)\]$/, '$1');
  return text.toLowerCase() === 'localhost' || text === '0.0.0.0' || isLoopbackAddress(text);
}
