// Publishes the selected vessel's last known position while someone may see it: a location share
// in force, or a status page that shows position or last seen. Runs for as long as the app does and
// looks again on every "settings_updated". The same position is never sent twice in a row, and only
// one publish is in flight at a time.

import {emitWindowEvent, onWindowEvent} from '../../base/events';
import {readVesselLocation} from '../../vessel/location';
import {isDemoVessel, readActiveVehicleId} from '../../vessel/vessel_keys';
import {locationShareActive, statusPagePublishes} from './location_share';
import {publishPosition} from './location_share_api';

export interface PublisherOptions {
  now?: () => number;
  publish?: (vid: string, lat: number, lon: number, ts: number) => Promise<void>;
}

export interface PositionPublisher {
  /** Looks again now; answers when the publish it started (or the one in flight) has ended. */
  evaluate(): Promise<void>;
  stop(): void;
}

export function startPositionPublisher({
  now = Date.now,
  publish = (vid, lat, lon, ts) => publishPosition(vid, lat, lon, ts),
}: PublisherOptions = {}): PositionPublisher {
  let last = '';
  let chain: Promise<void> = Promise.resolve();
  let stopped = false;

  const evaluate = (): Promise<void> => {
    chain = chain.then(async () => {
      if (stopped) return;
      const vid = readActiveVehicleId();
      if (vid === '' || isDemoVessel(vid)) return;
      if (!locationShareActive(now()) && !statusPagePublishes(vid)) return;
      const fix = readVesselLocation();
      if (!fix) return;
      const key = `${vid}|${fix.ts}|${fix.lat}|${fix.lon}`;
      if (key === last) return;
      try {
        await publish(vid, fix.lat, fix.lon, fix.ts);
        last = key;
        emitWindowEvent('location_share_published');
      } catch {
        // Tried again on the next change.
      }
    });
    return chain;
  };

  const off = onWindowEvent('settings_updated', () => void evaluate());
  void evaluate();
  return {
    evaluate,
    stop() {
      stopped = true;
      off();
    },
  };
}
