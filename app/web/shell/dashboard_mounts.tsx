// The dashboard's sections, loaded when one is first shown rather than with the first view: the
// dashboard with the tiles other areas plug in by device type and the position card with its map;
// the Location section (the position, the anchor watch, voyages and the way into Underway Mode);
// the Away Mode section (the presence modes and the way into the Away screen).

import {AnchorCard} from '../alarms/anchor_watch/AnchorCard';
import {AnchorLine} from '../alarms/anchor_watch/AnchorLine';
import {readAnchorConfig} from '../alarms/anchor_watch/anchor_config';
import {AwayModeCard} from '../alarms/presence/AwayModeCard';
import {VoyageHistoryCard} from '../alarms/trips/VoyageHistoryCard';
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
import {AWAY_MODE, UNDERWAY_MODE} from './texts';

/** The dashboard's tiles by device type: every kind the dashboard gives a tile has its own. */
export const DASHBOARD_TILES: TileSlots = {
  linktap_valve: ValveTile,
  shelly_sensor: SensorTile,
  network_device: NetworkDeviceTile,
};

const vesselEvents = (vid: string, devices: readonly unknown[]) => collectEvents(summaryDevices(devices, vid));

/** The armed anchor watch's alarm ring and warning ring, for the dashboard's position card. */
function anchorRings() {
  const anchor = readAnchorConfig();
  if (!anchor) return [];
  const rings = [{lat: anchor.lat, lon: anchor.lon, radiusM: anchor.radiusM, color: '#b3271b'}];
  if (anchor.warnRadiusM) rings.push({lat: anchor.lat, lon: anchor.lon, radiusM: anchor.warnRadiusM, color: '#f59e0b'});
  return rings;
}

const DashboardLocation = () => <LocationCard rings={anchorRings} watch={AnchorLine} />;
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

/** The Location section: where the vessel is, and the watches and passages that start from there. */
export function LocationSection() {
  return (
    <div className="section-cards">
      {/* The anchor card beside it says all the watch's line would. */}
      <LocationCard rings={anchorRings} />
      <AnchorCard />
      <div>
        <VoyageHistoryCard />
        <div className="button-row">
          <button type="button" className="btn-secondary" onClick={() => openScreen('underway')}>
            {UNDERWAY_MODE}
          </button>
        </div>
      </div>
    </div>
  );
}

/**
 * The Away Mode section: the presence modes with what each arms, and the full Away screen. The
 * theme's main layout: the modes' card beside the card of what is to come (2 : 1), one above the
 * other in a window of 900 pixels or less.
 */
export function PresenceSection() {
  return (
    <div>
      <div className="main-layout">
        <AwayModeCard />
      </div>
      <div className="button-row">
        <button type="button" className="btn-primary" onClick={() => openScreen('away')}>
          {AWAY_MODE}
        </button>
      </div>
    </div>
  );
}
