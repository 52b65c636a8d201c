// The live items of the Alerts screen: devices in trouble right now, as the watchers of their live
// state report them while the screen is open, at most one per device. The watchers of each kind of
// device (the valves, the Shelly sensors) are listed in LIVE_ITEM_WATCHERS; the screen mounts one
// per device that a watcher accepts, and a watcher withdraws its item when the condition ends or
// it goes away.

import {type ComponentType, useCallback, useState} from 'react';

import type {VesselDevice} from '../../vessel/vehicle_manager';
import type {LiveItem} from '../watch_alarms/alert_summary';

/** Reports a device's live item, or withdraws it with null. */
export type LiveItemReport = (deviceId: string, item: LiveItem | null) => void;

export interface LiveItemWatcher {
  /** Tells the watchers apart: "valve", "shelly". */
  name: string;
  /** The devices this watcher follows. */
  accepts(device: VesselDevice): boolean;
  Watcher: ComponentType<{device: VesselDevice; report: LiveItemReport}>;
}

/** The watchers of the kinds of device whose live state can need attention. */
export const LIVE_ITEM_WATCHERS: readonly LiveItemWatcher[] = [];

const same = (a: LiveItem, b: LiveItem) =>
  a.deviceId === b.deviceId && a.deviceName === b.deviceName && a.message === b.message;

/** The items reported so far, in the order they first came, and the report function. */
export function useLiveItems(): {items: LiveItem[]; report: LiveItemReport} {
  const [items, setItems] = useState<LiveItem[]>([]);
  const report = useCallback<LiveItemReport>((deviceId, item) => {
    setItems((before) => {
      const at = before.findIndex((known) => known.deviceId === deviceId);
      if (item === null) return at < 0 ? before : before.filter((_, i) => i !== at);
      const next = {...item, deviceId};
      if (at < 0) return [...before, next];
      if (same(before[at] as LiveItem, next)) return before;
      return before.map((known, i) => (i === at ? next : known));
    });
  }, []);
  return {items, report};
}
