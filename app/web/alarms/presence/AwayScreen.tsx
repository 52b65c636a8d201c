// The full-screen Away Mode view: where the vessel was left and how far it is now, what the
// vessel-moved watch and the anchor watch are doing, and one button that switches between Away
// and Aboard, saying beforehand what it will arm and disarm.

import './watch_screens.css';

import {useEffect, useState} from 'react';
import {asList, parseJson} from '../../base/json';
import {useStored, useStoredText} from '../../base/use_stored';
import {MiniMap} from '../../ui/map/MiniMap';
import type {MapRing} from '../../ui/map/map_geometry';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {formatAge, LOCATION_SOURCE_LABELS, readVesselLocation} from '../../vessel/location';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {isDevice} from '../../vessel/vehicle_manager';
import {readAnchorConfig} from '../anchor_watch/anchor_config';
import {distanceM, ringBoundsWith} from '../anchor_watch/geo';
import {formatArmedFor, type UnitSystem, unitDistance, unitSystemOf} from '../anchor_watch/texts';
import {activeWatchAlarms} from '../watch_alarms/watch_alarms';
import {hasLocationHolder, removeLocationHolder} from './location_holders';
import {hasPositionSource} from './position_sources';
import {
  canArmZoneAt,
  currentPresenceMode,
  describeModeSwitch,
  type PresenceMode,
  readModeAlarms,
  runningSummary,
  setPresenceMode,
} from './presence_modes';
import {ThisDeviceOnNote, UseThisDeviceOffer} from './ThisDevice';
import {
  AWAY_FEED_LOST,
  AWAY_FOOTER,
  AWAY_MODE,
  anchorArmedFigure,
  EXIT_AWAY_MODE,
  FIGURES,
  HAS_MOVED,
  leavesMoved,
  MODE_CONTROLS,
  MODE_LABELS,
  MOVED_STATES,
  NONE,
  NONE_YET,
  PRESENCE_COLOURS,
  setsTo,
  turnsDragOff,
  turnsMovedOff,
  WHERE_IT_WAS_LEFT,
  WILL_NOT_WATCH,
  watchesMoving,
} from './texts';
import {useWatchRights} from './use_watch_rights';
import {useWatchView} from './use_watch_view';
import {WatchTop, watchFigure} from './watch_parts';
import {zoneFeedLost, zoneWatchedFix} from './zone_alarm_host';
import {readLastZoneRadius, readZoneConfig} from './zone_config';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);
const sourceLabel = (src: string) =>
  Object.hasOwn(LOCATION_SOURCE_LABELS, src) ? LOCATION_SOURCE_LABELS[src as keyof typeof LOCATION_SOURCE_LABELS] : src;

/** What pressing the mode button will do, line by line. */
export function awayPlan(mode: PresenceMode, canWatch: boolean, unit: UnitSystem): string[] {
  const formatWatchDistance = (metres: number) => unitDistance(metres, unit);
  const table = readModeAlarms();
  const zone = readZoneConfig();
  const anchor = readAnchorConfig();
  // What each mode would arm once switched to: its alarms that can fire here, the watches as the
  // switch leaves them.
  if (mode === 'away') {
    const watches = {zoneArmed: zone !== null && table.aboard.moved, anchorArmed: anchor !== null && table.aboard.drag};
    const lines = [setsTo(MODE_LABELS.aboard.label, runningSummary('aboard', watches, table))];
    if (zone && !table.aboard.moved) lines.push(turnsMovedOff(formatWatchDistance(zone.radiusM)));
    return lines;
  }
  const watches = {
    zoneArmed: table.away.moved && (zone !== null || canWatch),
    anchorArmed: anchor !== null && table.away.drag,
  };
  const lines = [setsTo(MODE_LABELS.away.label, runningSummary('away', watches, table))];
  if (table.away.moved) {
    if (zone) lines.push(leavesMoved(formatWatchDistance(zone.radiusM)));
    else if (canWatch) lines.push(watchesMoving(formatWatchDistance(readLastZoneRadius())));
    else lines.push(WILL_NOT_WATCH);
  }
  if (anchor && !table.away.drag) lines.push(turnsDragOff(formatWatchDistance(anchor.radiusM)));
  return lines;
}

export interface AwayScreenProps {
  onExit: () => void;
  clock?: () => number;
}

export function AwayScreen({onExit, clock = Date.now}: AwayScreenProps) {
  const now = useWatchView(clock, 1000);
  const unit = unitSystemOf(useStoredText('lt_unit'));
  const formatWatchDistance = (metres: number) => unitDistance(metres, unit);
  const devices = useStored(DEVICES_KEY, parseDevices);
  const [said, setSaid] = useState<string | null>(null);
  const rights = useWatchRights(MODE_CONTROLS);
  const mode = currentPresenceMode();
  const table = readModeAlarms();
  const zone = readZoneConfig();
  const anchor = readAnchorConfig();
  const position = readVesselLocation();
  const hasSource = hasPositionSource(devices);
  const canWatch = canArmZoneAt(position, devices);
  // The armed zone is shown by the fix its watch judged, never by a newer one it cannot trust: the
  // distance, "moved", the fix's age and the lost feed all say what the watch sees.
  const fix = zone ? zoneWatchedFix(zone, position) : position;
  const fromZone = zone && fix ? Math.round(distanceM(zone, fix)) : null;
  // An alarm going on is "Moved", whatever the distance of the fix that has not yet ended it.
  const alarmed = zone !== null && activeWatchAlarms().some((alarm) => alarm.kind === 'zone');
  const moved = zone !== null && (alarmed || (fromZone !== null && fromZone > zone.radiusM));
  const feedLost = zone !== null && zoneFeedLost(fix?.ts ?? 0, now, position?.src);
  const target: PresenceMode = mode === 'away' ? 'aboard' : 'away';

  const rings: MapRing[] = [];
  if (zone) rings.push({lat: zone.lat, lon: zone.lon, radiusM: zone.radiusM, color: '#ef4444'});
  else if (canWatch && position && table.away.moved && rights.mayChange)
    rings.push({lat: position.lat, lon: position.lon, radiusM: readLastZoneRadius(), color: '#22c55e'});
  const fitRing = rings[0];

  // Leaving while nothing is armed lets this device stop being the vessel's GPS for Away Mode.
  useEffect(
    () => () => {
      if (!readZoneConfig()) removeLocationHolder('zone');
    },
    [],
  );

  return (
    <div className="watch-screen theme-dark">
      <WatchTop exitLabel={EXIT_AWAY_MODE} onExit={onExit}>
        {/* "Away Mode · Aboard": the screen's name apart from the mode, never "Away Away". */}
        {AWAY_MODE} · <strong style={{color: PRESENCE_COLOURS[mode]}}>{MODE_LABELS[mode].label}</strong>
      </WatchTop>

      <div className="watch-body">
        {(fix || zone) && (
          <div className="watch-map">
            <MiniMap
              fill
              lat={(fix ?? zone)?.lat ?? 0}
              lon={(fix ?? zone)?.lon ?? 0}
              zoom={15}
              showVessel={fix !== null}
              rings={rings}
              markers={
                zone
                  ? [{id: 'left', lat: zone.lat, lon: zone.lon, color: '#ef4444', label: WHERE_IT_WAS_LEFT, glyph: '🛡️'}]
                  : []
              }
              fitTo={fitRing ? ringBoundsWith(fitRing, fitRing.radiusM, zone ? fix : null) : null}
              fitPadding={24}
            />
          </div>
        )}
        <div className="watch-panel">
          <dl className="watch-figures">
            {watchFigure(
              FIGURES.moved,
              zone ? (moved ? MOVED_STATES.moved : MOVED_STATES.armed) : MOVED_STATES.off,
              moved,
            )}
            {zone && watchFigure(FIGURES.radius, formatWatchDistance(zone.radiusM))}
            {zone && fromZone !== null && watchFigure(FIGURES.from, formatWatchDistance(fromZone), moved)}
            {zone && watchFigure(FIGURES.setFrom, sourceLabel(zone.src))}
            {zone && watchFigure(FIGURES.armedFor, formatArmedFor(zone.armedTs, now))}
            {watchFigure(
              FIGURES.anchor,
              anchor ? anchorArmedFigure(formatWatchDistance(anchor.radiusM)) : MOVED_STATES.off,
            )}
            {watchFigure(FIGURES.position, position ? sourceLabel(position.src) : NONE)}
            {watchFigure(FIGURES.lastFix, fix?.ts ? formatAge(fix.ts, now) : NONE_YET, feedLost)}
          </dl>
          {moved && <p className="watch-alert">{HAS_MOVED}</p>}
          {feedLost && <p className="watch-alert">{AWAY_FEED_LOST}</p>}
          <p>{runningSummary(mode, {zoneArmed: zone !== null, anchorArmed: anchor !== null}, table)}</p>

          {rights.mayChange ? (
            <>
              <ul className="watch-plan">
                {awayPlan(mode, canWatch, unit).map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
              {!hasSource && table.away.moved && <UseThisDeviceOffer holder="zone" what="for Away Mode" />}
              <button
                type="button"
                className="btn-primary watch-mode-button"
                onClick={() => setSaid(describeModeSwitch(setPresenceMode(target, clock()), unit))}
              >
                <span aria-hidden="true">{MODE_LABELS[target].icon}</span> {MODE_LABELS[target].label}
              </button>
              {said && <p role="status">{said}</p>}
            </>
          ) : (
            <p className="watch-note">{rights.refusal}</p>
          )}
          {hasLocationHolder('zone') && <ThisDeviceOnNote holder="zone" />}
        </div>
      </div>
      <p className="watch-footer">{AWAY_FOOTER}</p>
    </div>
  );
}
