// Pointing the vessel's sensors at the router's report relay, or back at the cloud: each sensor
// tried at its hosts in turn, and one result line for all. Talking to a sensor is the sensor
// wiring's (the valves-and-sensors area); start-up provides it here, and used before that it throws.

import {messageOf} from '../../base/errors';
import {seam} from '../../base/seam';
import {AGENT_REPORT_PATH} from '../agent/agent_paths';
import {SENSOR_ROUTING_TEXTS} from './texts';

export interface RoutableSensor {
  id: string;
  name: string;
  /** Its local IP and mDNS host, in the order to try them. */
  hosts: string[];
}

export type RouteTarget = {kind: 'router'; url: string} | {kind: 'cloud'};

export interface SensorWiring {
  /** The vessel's enabled sensors with a device id and a local address. */
  sensors(): RoutableSensor[];
  /** True when the sensor answers at this host (its RPC lists the webhooks it supports). */
  answers(host: string): Promise<boolean>;
  /** Points the sensor's webhooks at the target; rejects with a sentence. */
  point(sensor: RoutableSensor, host: string, target: RouteTarget): Promise<void>;
}

const wiring = seam<SensorWiring>('the sensor wiring of the router panel', {sensors: true, answers: true, point: true});

export const provideSensorWiring = (next: SensorWiring): (() => void) => wiring.provide(next);

export const sensorWiring = (): SensorWiring => wiring.get();

/** The router's report relay that sensors may report to. */
export function routerRelayUrl(host: string, port: number): string {
  return `http://${host.trim()}:${port}${AGENT_REPORT_PATH}`;
}

export async function routeSensors(
  target: RouteTarget,
  using: SensorWiring = sensorWiring(),
): Promise<{ok: boolean; text: string}> {
  try {
    const sensors = using.sensors();
    if (sensors.length === 0) return {ok: false, text: SENSOR_ROUTING_TEXTS.noSensors};
    const routed: string[] = [];
    const missed: string[] = [];
    for (const sensor of sensors) {
      let done = false;
      for (const host of sensor.hosts) {
        if (!(await using.answers(host).catch(() => false))) continue;
        try {
          await using.point(sensor, host, target);
          done = true;
        } catch {
          // The next host may still take it.
        }
        if (done) break;
      }
      (done ? routed : missed).push(sensor.name);
    }
    if (routed.length === 0) return {ok: false, text: SENSOR_ROUTING_TEXTS.noneReachable};
    if (missed.length === 0) return {ok: true, text: SENSOR_ROUTING_TEXTS.all(routed.length)};
    return {ok: false, text: SENSOR_ROUTING_TEXTS.some(routed.length, missed.length, missed.join(', '))};
  } catch (reason) {
    return {ok: false, text: messageOf(reason, SENSOR_ROUTING_TEXTS.failed)};
  }
}
