// The hub's latest position heartbeat, one value for the page: a newer judgement replaces it, a
// repeat of the same watches at an older time does not. Each change is announced with
// "gps_feed_updated"; a change of the active vessel clears it.

import {emitWindowEvent} from '../../base/events';
import type {Heartbeat} from './live_reply';

let latest: Heartbeat | null = null;

export function latestHeartbeat(): Heartbeat | null {
  return latest;
}

export function setLatestHeartbeat(heartbeat: Heartbeat | null): void {
  if (!heartbeat) return;
  if (latest && latest.sig === heartbeat.sig && latest.at >= heartbeat.at) return;
  latest = heartbeat;
  emitWindowEvent('gps_feed_updated');
}

export function clearLatestHeartbeat(): void {
  latest = null;
}
