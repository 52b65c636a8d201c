// While the anchor watch is armed on a real vessel, follows the cloud's health record of each
// position source that the hub or a router agent reads: each is a heartbeat of the hub's judgement.

import {useEffect} from 'react';

import {onWindowEvent} from '../../base/events';
import {onFeedSnapshot} from '../../cloud/listeners';
import {getDevices} from '../../vessel/vehicle_manager';
import {isDemoVessel, readActiveVehicleId} from '../../vessel/vessel_keys';
import {readAnchorConfig} from '../anchor_watch/anchor_config';
import {positionSources, reportsThroughHub} from '../presence/position_sources';
import {setLatestHeartbeat} from './heartbeat';
import {readHeartbeat} from './live_reply';

/** The health records to follow now, as one text so that a change is seen. */
function wantedPaths(): string[] {
  const vid = readActiveVehicleId();
  if (!vid || isDemoVessel(vid) || !readAnchorConfig()) return [];
  return positionSources(getDevices())
    .filter(reportsThroughHub)
    .map((source) => `vehicles/${vid}/gpsHealth/${source.id}`);
}

export function GpsHealthWatcher() {
  useEffect(() => {
    let key = '';
    let stops: (() => void)[] = [];
    const rebuild = () => {
      const paths = wantedPaths();
      const next = paths.join('\n');
      if (next === key) return;
      key = next;
      for (const stop of stops) stop();
      stops = paths.map((path) =>
        onFeedSnapshot(path, (snapshot) => setLatestHeartbeat(readHeartbeat(snapshot.data(), 0))),
      );
    };
    rebuild();
    const stopSettings = onWindowEvent('settings_updated', rebuild);
    return () => {
      stopSettings();
      for (const stop of stops) stop();
    };
  }, []);
  return null;
}
