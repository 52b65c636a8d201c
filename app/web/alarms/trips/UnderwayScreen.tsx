// The full-screen Underway Mode: start a trip (recorded as a voyage), then speed, course, distance
// and time from the vessel's live positions, and end it on a second press. The screen stays awake.

import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import '../presence/watch_screens.css';

import {useEffect, useState} from 'react';

import {messageOf} from '../../base/errors';
import {emitWindowEvent, type VesselLocation} from '../../base/events';
import {asList, parseJson} from '../../base/json';
import {useStored} from '../../base/use_stored';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {MiniMap} from '../../ui/map/MiniMap';
import {DEVICES_KEY, vesselValue} from '../../vessel/config_keys';
import {formatAge, LOCATION_SOURCE_LABELS, readVesselLocation} from '../../vessel/location';
import {roleCannot} from '../../vessel/role_limits';
import {can} from '../../vessel/roles';
import {formatDateTime} from '../../vessel/time';
import {useStanding} from '../../vessel/use_standing';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {isDemoVessel, readActiveVehicleId} from '../../vessel/vessel_keys';
import {isLivePosition} from '../anchor_watch/anchor_config';
import {watchFeedState} from '../anchor_watch/anchor_judgement';
import {isFixCurrent, LEASED_STALE_MS, UNLEASED_STALE_MS} from '../anchor_watch/stale_fix';
import {unitDistance, unitSystemOf} from '../anchor_watch/texts';
import {useWakeLock} from '../anchor_watch/use_wake_lock';
import {latestHeartbeat} from '../live_feed/heartbeat';
import {isLeaseLive} from '../live_feed/lease_loop';
import {DEVICE_LOCATION_WORDING, hasLocationHolder, removeLocationHolder} from '../presence/location_holders';
import {hasPositionSource} from '../presence/position_sources';
import {ThisDeviceOnNote, UseThisDeviceOffer, useDeviceLocationProblem} from '../presence/ThisDevice';
import {useWatchView} from '../presence/use_watch_view';
import {WatchTop, watchFigure} from '../presence/watch_parts';
import {
  currentCourse,
  currentSpeed,
  formatCourse,
  formatDuration,
  formatSpeed,
  formatTripDistance,
  type TrackStats,
  trackStats,
  tripFixes,
} from './motion';
import {
  CHIPS,
  COURSE,
  deviceIsGps,
  END_TRIP,
  EXIT_UNDERWAY,
  FINISH_FAILED,
  FINISHING,
  IN_VOYAGE_HISTORY,
  INTRO_END,
  INTRO_START,
  introMiddle,
  NOT_IN_VOYAGE_HISTORY,
  NOT_RECORDING,
  OPEN_VOYAGE_HISTORY,
  OPTIONAL,
  OTHER_VESSEL,
  RECORD_VOYAGES,
  RECORDED_NOTE,
  RECORDING,
  SPEED,
  STALE_PREFIX,
  STALE_SOURCE,
  STALE_THIS_DEVICE,
  START_TRIP,
  TAP_AGAIN_TO_END,
  TRIP_ENDED,
  TRIP_FIGURES,
  TRIP_NAME,
  TRIP_ON_THIS_DEVICE,
  tripEndedNamed,
  UNDERWAY,
  underwayElsewhere,
  VOYAGE_FIGURES,
  WAITING_FOR_GPS,
  WARNING_PREFIX,
} from './texts';
import {clearUnderwayTrip, readTripTrack, readUnderwayTrip, saveUnderwayTrip} from './trip_store';
import {listVoyages, type VoyageSummary} from './voyage_api';
import {finishVoyage, readActiveVoyage, startVoyage} from './voyage_recording';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);
export const SECOND_PRESS_MS = 4000;

/** No live position, or one the feed judgement says is lost. */
export function isPositionStale(position: VesselLocation | null, now: number): boolean {
  if (!isLivePosition(position)) return true;
  return (
    watchFeedState({
      fixAt: position.ts || null,
      armedTs: 0,
      heartbeat: latestHeartbeat(),
      signature: '0',
      now,
      staleMs: isLeaseLive(now) ? LEASED_STALE_MS : UNLEASED_STALE_MS,
    }).state === 'lost'
  );
}

/** How often the screen, with no trip of its own, looks again for one another device records. */
export const ELSEWHERE_LOOK_MS = 60000;

/**
 * A voyage of the vessel that another device records (the cloud has it open, and it is not this
 * device's): looked for while the screen shows no trip of its own, on opening and every minute.
 */
function useVoyageElsewhere(vid: string, look: boolean, cloud: CloudCallOptions | undefined) {
  const [found, setFound] = useState<VoyageSummary | null>(null);
  useEffect(() => {
    setFound(null);
    if (!look || vid === '' || isDemoVessel(vid)) return;
    let live = true;
    const read = () => {
      const mine = readActiveVoyage()?.id;
      void listVoyages(vid, cloud)
        .then((voyages) => {
          if (live) setFound(voyages.find((v) => v.endedAt === null && v.id !== mine) ?? null);
        })
        .catch(() => undefined);
    };
    read();
    const timer = setInterval(read, ELSEWHERE_LOOK_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [vid, look, cloud]);
  return look ? found : null;
}

export interface UnderwayScreenProps {
  onExit: () => void;
  clock?: () => number;
  cloud?: CloudCallOptions;
}

export function UnderwayScreen({onExit, clock = Date.now, cloud}: UnderwayScreenProps) {
  useWakeLock();
  const now = useWatchView(clock, 1000, ['settings_updated', 'trip_updated', 'voyage_updated', 'gps_feed_updated']);
  const devices = useStored(DEVICES_KEY, parseDevices);
  const [name, setName] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [endAsked, setEndAsked] = useState<number | null>(null);
  const [finishing, setFinishing] = useState(false);
  // What the trip just ended came to, and where it is kept, until the next trip starts.
  // Its duration is the time it ran, as "Elapsed" counted it, not the span of its fixes (a boat
  // that lay still gave one fix, and a span of none).
  const [ended, setEnded] = useState<{name: string; stats: TrackStats; durationMs: number; recorded: boolean} | null>(
    null,
  );
  const trip = readUnderwayTrip();
  // A trip that just ended here is what the screen shows, not one elsewhere.
  const elsewhere = useVoyageElsewhere(readActiveVehicleId(), trip === null && ended === null, cloud);
  const position = readVesselLocation();
  const stale = isPositionStale(position, now);
  const holderOn = hasLocationHolder('underway');
  // This device asked to be the vessel's GPS and refused by the browser or system is not it.
  const locationProblem = useDeviceLocationProblem();
  const deviceReports = holderOn && locationProblem === null;
  // The cloud keeps the voyages of members who may operate the vessel's devices only.
  const standing = useStanding();
  const mayRecord = can(standing, 'control_devices');
  const unit = vesselValue('lt_unit');

  useEffect(
    () => () => {
      if (!readUnderwayTrip()) removeLocationHolder('underway');
    },
    [],
  );

  const start = async () => {
    const vid = readActiveVehicleId();
    const startedAt = clock();
    const trimmed = name.trim();
    setName('');
    setMessage(null);
    setEnded(null);
    const started = startVoyage(vid, trimmed, startedAt, cloud);
    // The recording exists at once; the trip names it straight away.
    saveUnderwayTrip({vid, startedAt, name: trimmed, voyageId: readActiveVoyage()?.id ?? null});
    const {state, error} = await started;
    if (error) setMessage(`${WARNING_PREFIX}${error}`);
    const current = readUnderwayTrip();
    if (!state && current) saveUnderwayTrip({...current, voyageId: null});
  };

  const end = async () => {
    if (endAsked === null || clock() - endAsked > SECOND_PRESS_MS) {
      setEndAsked(clock());
      return;
    }
    setEndAsked(null);
    setFinishing(true);
    setMessage(null);
    try {
      const recording = readActiveVoyage();
      const recorded = recording !== null && !!trip?.voyageId && recording.id === trip.voyageId;
      if (recorded) await finishVoyage(recording, readActiveVehicleId(), clock(), cloud);
      if (trip) {
        const stats = trackStats(tripFixes(readTripTrack(trip)));
        setEnded({name: trip.name, stats, durationMs: Math.max(0, clock() - trip.startedAt), recorded});
      }
      clearUnderwayTrip();
      removeLocationHolder('underway');
    } catch (error) {
      setMessage(messageOf(error, FINISH_FAILED));
    } finally {
      setFinishing(false);
    }
  };

  const chip = !trip ? (elsewhere ? CHIPS.elsewhere : CHIPS.off) : stale ? CHIPS.stale : CHIPS.active;
  let body: React.ReactNode;
  if (!trip) {
    const summary = ended && (
      <section aria-label={TRIP_ENDED} className="watch-panel">
        <h3>{ended.name ? tripEndedNamed(ended.name) : TRIP_ENDED}</h3>
        <dl className="watch-figures">
          {watchFigure(TRIP_FIGURES.distance, formatTripDistance(ended.stats.distanceM, unit))}
          {watchFigure(VOYAGE_FIGURES.duration, formatDuration(ended.durationMs))}
          {watchFigure(TRIP_FIGURES.average, formatSpeed(ended.stats.avgSpeedMps, unit))}
          {watchFigure(TRIP_FIGURES.top, formatSpeed(ended.stats.maxSpeedMps, unit))}
        </dl>
        <p>{ended.recorded ? IN_VOYAGE_HISTORY : NOT_IN_VOYAGE_HISTORY}</p>
        {ended.recorded && (
          <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'location')}>
            {OPEN_VOYAGE_HISTORY}
          </button>
        )}
      </section>
    );
    const starting = hasPositionSource(devices) ? (
      <section aria-label={UNDERWAY} className="watch-panel">
        <p>
          {INTRO_START}
          {introMiddle(holderOn, DEVICE_LOCATION_WORDING)}
          {INTRO_END}
        </p>
        <label className="form-label">
          {TRIP_NAME}
          <input
            maxLength={TEXT_LIMITS.name}
            className="form-input"
            placeholder={OPTIONAL}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <LimitNote length={name.length} max={TEXT_LIMITS.name} />
        <button type="button" className="btn-primary" onClick={() => void start()}>
          {START_TRIP}
        </button>
        <p className="watch-note">
          {mayRecord ? RECORDED_NOTE : `${roleCannot(standing, RECORD_VOYAGES)} ${TRIP_ON_THIS_DEVICE}`}
        </p>
        {!isLivePosition(position) && <p>{WAITING_FOR_GPS}</p>}
        <ThisDeviceOnNote holder="underway" />
      </section>
    ) : (
      <UseThisDeviceOffer holder="underway" what="as the vessel's GPS for this trip" />
    );
    body = (
      <>
        {summary}
        {elsewhere && (
          <p className="watch-note" role="status">
            {underwayElsewhere(elsewhere.name, formatDateTime(elsewhere.startedAt))}
          </p>
        )}
        {starting}
      </>
    );
  } else {
    const track = readTripTrack(trip);
    const stats = trackStats(tripFixes(track));
    // A speed or course is of the newest fix: once that is no longer current, neither is shown.
    const newest = track[track.length - 1];
    const moving =
      !stale && newest !== undefined && isFixCurrent({ts: newest[0], src: position?.src ?? 'device'}, devices, now);
    const speed = moving ? currentSpeed(track) : null;
    const course = moving ? currentCourse(track) : null;
    const endPending = endAsked !== null && now - endAsked <= SECOND_PRESS_MS;
    body = (
      <section aria-label={UNDERWAY} className="watch-panel">
        <dl className="watch-figure watch-figure-main">
          <dt>
            {SPEED}
            {trip.name ? ` · ${trip.name}` : ''}
          </dt>
          <dd>{speed === null ? '—' : formatSpeed(speed, unit)}</dd>
          <dd>
            {COURSE}
            {course === null ? '—' : formatCourse(course)}
          </dd>
        </dl>
        <dl className="watch-figures">
          {watchFigure(TRIP_FIGURES.elapsed, formatDuration(now - trip.startedAt))}
          {watchFigure(TRIP_FIGURES.distance, formatTripDistance(stats.distanceM, unit))}
          {watchFigure(TRIP_FIGURES.average, formatSpeed(stats.avgSpeedMps, unit))}
          {watchFigure(TRIP_FIGURES.top, formatSpeed(stats.maxSpeedMps, unit))}
          {watchFigure(TRIP_FIGURES.lastFix, position?.ts ? formatAge(position.ts, now) : 'none yet', stale)}
          {watchFigure(
            TRIP_FIGURES.gps,
            position
              ? `${LOCATION_SOURCE_LABELS[position.src]}${position.acc === undefined ? '' : ` ±${unitDistance(position.acc, unitSystemOf(unit))}`}`
              : '—',
          )}
        </dl>
        {stale && (
          <p className="watch-alert">
            {STALE_PREFIX}
            {holderOn ? (locationProblem ?? STALE_THIS_DEVICE) : STALE_SOURCE}
          </p>
        )}
        {trip.vid !== readActiveVehicleId() && <p>{OTHER_VESSEL}</p>}
        <p className="watch-note">
          {trip.voyageId ? RECORDING : NOT_RECORDING}
          {deviceReports ? deviceIsGps(DEVICE_LOCATION_WORDING) : ''}
        </p>
        <button type="button" className="btn-secondary" disabled={finishing} onClick={() => void end()}>
          {finishing ? FINISHING : endPending ? TAP_AGAIN_TO_END : END_TRIP}
        </button>
      </section>
    );
  }

  return (
    <div className="watch-screen theme-dark">
      <WatchTop exitLabel={EXIT_UNDERWAY} onExit={onExit}>
        {UNDERWAY} <strong>{chip}</strong>
      </WatchTop>
      <div className="watch-body">
        {position && (
          <div className="watch-map">
            <MiniMap
              fill
              lat={position.lat}
              lon={position.lon}
              zoom={15}
              track={trip ? readTripTrack(trip).map(([, lat, lon]) => ({lat, lon})) : []}
              trackColor="#38bdf8"
            />
          </div>
        )}
        <div className="watch-panel">
          {body}
          {message && <p role="alert">{message}</p>}
        </div>
      </div>
    </div>
  );
}
