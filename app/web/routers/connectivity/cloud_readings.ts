// What the cloud knows of the vessel's routers and hub: each one's live record, the hub's
// last-heard time (asked at most one at a time, every 2 minutes while a hub card shows and the page
// is visible), and the uplink's outage log.

import {useEffect, useState} from 'react';

import {onWindowEvent} from '../../base/events';
import type {JsonRecord} from '../../base/json';
import {type CloudCallOptions, cloudWrite} from '../../cloud/cloud_write';
import {onFeedSnapshot} from '../../cloud/listeners';
import {hubDoor} from '../hub_door';
import {routerVessel} from '../vessel_access';
import {type RouterSample, readRouterSample} from './router_sample';

export const HEARD_POLL_MS = 120000;

/** A vessel device's live cloud record, as it changes. */
export function useSensorState(deviceId: string | undefined): JsonRecord | undefined {
  const vid = routerVessel().activeVesselId();
  const [record, setRecord] = useState<JsonRecord | undefined>(undefined);
  useEffect(() => {
    setRecord(undefined);
    if (!vid || !deviceId) return;
    return onFeedSnapshot(`vehicles/${vid}/sensorState/${deviceId}`, (snapshot) => setRecord(snapshot.data()));
  }, [vid, deviceId]);
  return record;
}

export function useRouterSample(routerId: string | undefined): RouterSample | null {
  const record = useSensorState(routerId);
  return record ? readRouterSample(record) : null;
}

// One poller for every card that shows the hub.
const heard = {at: null as number | null, vid: '', watchers: new Set<() => void>(), asking: false, stop: () => {}};

function askHeard(): void {
  const vid = routerVessel().activeVesselId();
  if (!vid || heard.asking || document.visibilityState === 'hidden') return;
  heard.asking = true;
  void hubDoor()
    .hubHeardAt(vid)
    .then((at) => {
      heard.asking = false;
      // An answer for a vessel that is no longer the active one is dropped.
      if (routerVessel().activeVesselId() !== vid) return;
      heard.at = at;
      heard.vid = vid;
      for (const watcher of heard.watchers) watcher();
    });
}

function startHeard(): () => void {
  askHeard();
  const timer = setInterval(askHeard, HEARD_POLL_MS);
  const stopSettings = onWindowEvent('settings_updated', askHeard);
  const visible = () => {
    if (document.visibilityState === 'visible') askHeard();
  };
  document.addEventListener('visibilitychange', visible);
  return () => {
    clearInterval(timer);
    stopSettings();
    document.removeEventListener('visibilitychange', visible);
  };
}

/** The hub's last-heard time while the calling card shows. */
export function useHubHeardAt(): number | null {
  const [, setTick] = useState(0);
  useEffect(() => {
    const watcher = () => setTick((n) => n + 1);
    heard.watchers.add(watcher);
    if (heard.watchers.size === 1) heard.stop = startHeard();
    return () => {
      heard.watchers.delete(watcher);
      if (heard.watchers.size === 0) heard.stop();
    };
  }, []);
  return heard.vid === routerVessel().activeVesselId() ? heard.at : null;
}

/** The outage log of the vessel's uplinks for a range ("24h", "7d", "30d"). */
export async function readOutageLog(vid: string, range: string, options: CloudCallOptions = {}): Promise<unknown> {
  return cloudWrite(
    `/api/vessel/wan-state-log?vid=${encodeURIComponent(vid)}&window=${encodeURIComponent(range)}`,
    undefined,
    {method: 'GET'},
    options,
  );
}
