// The hub's word on floods, as the page's standing request to it hears it (hub/linktap_feed.ts):
// each flood it holds is raised as the flood of its sensor at the hub's own time, its all-clear
// ends it (nothing else does), and each valve's close for it stands as the hub tells it — asked,
// retried with its tries and next try, confirmed or failed. A hub that falls silent ends nothing.

import {type HubClose, linkTapFeed, subscribeLinkTapFeed} from '../../hub/linktap_feed';
import {getDevices} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {
  type CloseState,
  floodView,
  reportDry,
  reportFlood,
  reportValveClose,
  sensorKey,
  sensorName,
} from './flood_alarm';

const CLOSE_STATES: Record<HubClose['state'], CloseState> = {
  asked: 'sent',
  retrying: 'retrying',
  confirmed: 'closed',
  failed: 'failed',
};

function follow() {
  const feed = linkTapFeed();
  if (feed.heardAt === null || feed.vid === '' || feed.vid !== readActiveVehicleId()) return;
  const devices = getDevices();
  const listed = new Set<string>();
  for (const flood of feed.floods) {
    const key = flood.sensor.toLowerCase();
    listed.add(key);
    if (flood.state === 'cleared') {
      reportDry(key, flood.clearedMs ?? flood.lastMs, 'hub');
      continue;
    }
    const sensor = devices.find((d) => d.type === 'shelly_sensor' && sensorKey(d) === key);
    reportFlood({
      key,
      deviceId: sensor?.id ?? null,
      name: sensor ? sensorName(sensor) : flood.sensor,
      since: flood.sinceMs,
      road: 'hub',
    });
  }
  // A flood the hub held and lists no more (after 24 h, or forgotten): over, as the hub answers now.
  if (feed.answering) {
    for (const flood of floodView().floods) {
      if (flood.roads.includes('hub') && !listed.has(flood.key)) reportDry(flood.key, feed.heardAt, 'hub');
    }
  }
  for (const close of feed.closes) {
    if (close.kind !== 'flood') continue;
    reportValveClose(close.devId, {
      by: 'hub',
      state: CLOSE_STATES[close.state],
      detail: close.lastError,
      attempts: close.attempts,
      nextTryAt: close.state === 'asked' || close.state === 'retrying' ? close.nextTryMs : null,
      at: close.doneMs ?? close.lastMs ?? feed.heardAt,
    });
  }
}

/** Follows the hub's floods for as long as the app runs; answers the function that stops it. */
export function followHubFloods(): () => void {
  const stop = subscribeLinkTapFeed(follow);
  follow();
  return stop;
}
