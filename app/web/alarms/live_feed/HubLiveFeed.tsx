// The hub's live position while a watch screen is open: each fix newer than the vessel's current
// position becomes it (which drives the watches), each heartbeat the latest. Mounted by the app
// shell's main view with the view's name.

import {useEffect, useRef} from 'react';

import {onWindowEvent} from '../../base/events';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {hubGpsLive} from '../../hub/hub_client';
import {readVesselLocation, writeVesselLocation} from '../../vessel/location';
import {getDevices} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {clearLatestHeartbeat, setLatestHeartbeat} from './heartbeat';
import {createLivePoller, type LivePoller} from './live_poller';
import {hubPositionSource, LIVE_FEED_VIEWS, liveFeedTarget} from './live_targets';

export const LIVE_WAIT_SECS = 25;

export function HubLiveFeed({view, cloud}: {view: string; cloud?: CloudCallOptions}) {
  const poller = useRef<LivePoller | null>(null);
  const target = useRef(liveFeedTarget(getDevices(), readActiveVehicleId()));
  const viewRef = useRef(view);
  viewRef.current = view;
  const cloudRef = useRef(cloud);
  cloudRef.current = cloud;

  useEffect(() => {
    let vid = readActiveVehicleId();
    const made = createLivePoller({
      poll: (since) => hubGpsLive({since, waitSecs: LIVE_WAIT_SECS}, {...cloudRef.current, ...target.current}),
      onFix: (fix) => {
        const current = readVesselLocation();
        if (current && current.ts >= fix.at) return;
        // The hub's verdict goes with the fix: one it does not trust is shown, never counted.
        const {at, ...position} = fix;
        writeVesselLocation({...position, ts: at, src: hubPositionSource(getDevices())});
      },
      onHeartbeat: setLatestHeartbeat,
    });
    poller.current = made;
    const evaluate = () => {
      const active = readActiveVehicleId();
      if (active !== vid) {
        vid = active;
        clearLatestHeartbeat();
      }
      target.current = liveFeedTarget(getDevices(), active);
      made.setActive(LIVE_FEED_VIEWS.has(viewRef.current) && target.current !== null);
    };
    const visibility = () => made.setVisible(document.visibilityState !== 'hidden');
    visibility();
    evaluate();
    const stopSettings = onWindowEvent('settings_updated', evaluate);
    document.addEventListener('visibilitychange', visibility);
    return () => {
      stopSettings();
      document.removeEventListener('visibilitychange', visibility);
      made.stop();
      poller.current = null;
    };
  }, []);

  useEffect(() => {
    target.current = liveFeedTarget(getDevices(), readActiveVehicleId());
    poller.current?.setActive(LIVE_FEED_VIEWS.has(view) && target.current !== null);
  }, [view]);

  return null;
}
