// The dashboard section, loaded when first shown rather than with the first view: the dashboard
// with the tiles other areas plug in by device type and the position card with its map. The
// Location and Away Mode sections load apart (section_mounts.tsx): a start on the dashboard does
// not draw them.

import {AnchorLine} from '../alarms/anchor_watch/AnchorLine';
import {armedAnchorRings} from '../alarms/anchor_watch/anchor_rings';
import {
  collectEvents,
  mergeIssues,
  recentIssues,
  summaryDevices,
  watchAlarmItems,
} from '../alarms/watch_alarms/alert_summary';
import {activeWatchAlarms} from '../alarms/watch_alarms/watch_alarms';
import {cloudSession} from '../cloud/session';
import {floodItems} from '../devices/flood/flood_items';
import {useFloodView} from '../devices/flood/use_flood';
import {SensorTile} from '../devices/sensors/SensorTile';
import {Dashboard} from '../devices/systems/Dashboard';
import type {TileSlots} from '../devices/systems/dashboard_slots';
import {LocationCard} from '../devices/systems/LocationCard';
import {ValveTile} from '../devices/valves/ValveTile';
import {NetworkDeviceTile} from '../routers/connectivity/ConnectivityTiles';
import {useHubHeardAt} from '../routers/connectivity/cloud_readings';
import {AlertsOffNotice} from '../settings/notifications/AlertsOffNotice';
import {openScreen} from './navigation';

/** The dashboard's tiles by device type: every kind the dashboard gives a tile has its own. */
export const DASHBOARD_TILES: TileSlots = {
  linktap_valve: ValveTile,
  shelly_sensor: SensorTile,
  network_device: NetworkDeviceTile,
};

const vesselEvents = (vid: string, devices: readonly unknown[]) => collectEvents(summaryDevices(devices, vid));

const DashboardLocation = () => <LocationCard rings={armedAnchorRings} watch={AnchorLine} />;
const DashboardNotice = () => <AlertsOffNotice uid={cloudSession().uid()} />;

/** The dashboard, told when the cloud last heard the hub (sleeping sensors count on it). */
export function SystemsDashboard() {
  const hubLastHeardAt = useHubHeardAt();
  const flood = useFloodView();
  return (
    <Dashboard
      hubLastHeardAt={hubLastHeardAt}
      location={DashboardLocation}
      notice={DashboardNotice}
      onNavigate={(target) => (target === 'alerts' ? openScreen('alerts') : openScreen('systems', target))}
      tiles={DASHBOARD_TILES}
      // An alarm going on now counts at once, before (and whatever) its line in the log says; a
      // flood stands until its sensor reads dry, whatever was acknowledged.
      issues={(vid, devices, now) =>
        mergeIssues(
          [...(flood.vid === vid ? floodItems(flood, devices) : []), ...watchAlarmItems(vid, activeWatchAlarms())],
          recentIssues(vesselEvents(vid, devices), now),
        )
      }
      activity={(vid, devices) =>
        vesselEvents(vid, devices).map((event, i) => ({
          key: `${event.deviceId}:${event.ts}:${i}`,
          deviceName: event.deviceName,
          message: event.message,
          type: event.type,
          ts: event.ts,
        }))
      }
    />
  );
}
