// What the sensor wiring needs of the vessel's hub: where it is, a probe on the LAN, the search
// for it, its configuration, and its sensor-wiring jobs. The hub client provides these at start-up
// (the hub area sits beside this one and may not be imported from here); until then there is no
// hub, and sensors report to the cloud.

import type {JsonRecord} from '../../base/json';

export interface SensorHub {
  hubHost(): string;
  hubPort(): number;
  /** The hub's status at an address with this member's key; null when it does not answer. */
  probe(host: string, port: number): Promise<JsonRecord | null>;
  /** Finds the vessel's hub on the local networks; its host, or null. */
  locate(): Promise<string | null>;
  configure(body: JsonRecord): Promise<unknown>;
  wireSensor(job: JsonRecord): Promise<unknown>;
  sensors(): Promise<unknown[]>;
  cancelSensor(id: string): Promise<void>;
  /** The hub's status (for its capabilities); null when it cannot be read. */
  status(): Promise<JsonRecord | null>;
}

const NO_HUB: SensorHub = {
  hubHost: () => '127.0.0.1',
  hubPort: () => 8722,
  probe: async () => null,
  locate: async () => null,
  configure: async () => {
    throw new Error('The hub could not be reached.');
  },
  wireSensor: async () => {
    throw new Error('The hub could not be reached.');
  },
  sensors: async () => [],
  cancelSensor: async () => {},
  status: async () => null,
};

let provided: SensorHub = NO_HUB;

export function provideSensorHub(next: Partial<SensorHub>): () => void {
  const previous = provided;
  const merged = {...provided, ...next};
  provided = merged;
  return () => {
    if (provided === merged) provided = previous;
  };
}

export const sensorHub = (): SensorHub => provided;

const LOOPBACK = /^(127\.\d+\.\d+\.\d+|localhost|::1|\[::1\]|0\.0\.0\.0)$/i;
export const isLoopbackHost = (host: string) => LOOPBACK.test(host.trim());
