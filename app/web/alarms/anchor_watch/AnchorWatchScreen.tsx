// The full-screen Anchor Watch: drop the anchor with its swing circle, then watch the distance,
// the feed and the alarm; silence, adjust the rings, re-drop or disarm. The alarms themselves come
// from the alarm host, so they sound whichever screen is open.

import '../presence/watch_screens.css';

import {useEffect, useRef, useState} from 'react';

import {asList, parseJson} from '../../base/json';
import {useStored, useStoredText} from '../../base/use_stored';
import {canReportPositions} from '../../positions/report_position';
import {type MapMarker, MiniMap} from '../../ui/map/MiniMap';
import type {MapRing} from '../../ui/map/map_geometry';
import {SECOND_PRESS_MS, useSecondPress} from '../../ui/use_second_press';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {writerName} from '../../vessel/key_writers';
import {formatAge, LOCATION_SOURCE_LABELS, readVesselLocation, staleAge} from '../../vessel/location';
import {formatTime} from '../../vessel/time';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {isDemoVessel, readActiveVehicleId} from '../../vessel/vessel_keys';
import {latestHeartbeat} from '../live_feed/heartbeat';
import {hasLocationHolder, removeLocationHolder, thisDeviceSource} from '../presence/location_holders';
import {hasPositionSource} from '../presence/position_sources';
import {ThisDeviceOnNote, UseThisDeviceOffer} from '../presence/ThisDevice';
import {useWatchRights} from '../presence/use_watch_rights';
import {useWatchView} from '../presence/use_watch_view';
import {WatchTop, watchFigure} from '../presence/watch_parts';
import {readZoneConfig} from '../presence/zone_config';
import {silenceWatchAlarm} from '../watch_alarms/watch_alarms';
import {
  type AnchorConfig,
  clampWarnRadius,
  disarmAnchor,
  disarmedElsewhere,
  isLivePosition,
  readAnchorConfig,
  saveAnchorConfig,
  watchSignature,
} from './anchor_config';
import {readJudged, watchedFix} from './anchor_judged';
import {canArmFrom, untrustworthy, watchFeedState} from './anchor_judgement';
import {anchorStatus} from './anchor_status';
import {readAnchorTrack} from './anchor_track';
import {ringBoundsWith} from './geo';
import {OldFixQuestion} from './OldFixQuestion';
import {RingControls, type RingDraft} from './RingControls';
import {ANCHOR_STALE_MS, isFixCurrent} from './stale_fix';
import {
  ADJUST_RINGS,
  ANCHOR_CONTROLS,
  ANCHOR_FIGURES,
  ANCHOR_MARKER,
  ANCHOR_WATCH_CHIP,
  armsFrom,
  CANNOT_REACH_CLOUD_ALARM,
  cannotArmDetail,
  DASH,
  DISARM,
  DONE,
  DROP_AND_ARM,
  disarmedBy,
  distanceAsOf,
  EXIT_ANCHOR_WATCH,
  FROM_ANCHOR,
  formatArmedFor,
  fromAnchorDetail,
  HOUR_MINUTE,
  OFF,
  otherSourceNote,
  REDROP_HERE,
  SCREEN_FEED_LOST,
  SET_THE_CIRCLE,
  SILENCE_ALARM,
  SILENCED_SUFFIX,
  TAP_AGAIN_TO_DISARM,
  TRY_AGAIN,
  unitDistance,
  unitSystemOf,
  WAITING_FOR_FIX,
  WAITING_FOR_FIX_DETAIL,
  watchFeedText,
} from './texts';
import {useWakeLock} from './use_wake_lock';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);
const sourceLabel = (src: string) =>
  Object.hasOwn(LOCATION_SOURCE_LABELS, src) ? LOCATION_SOURCE_LABELS[src as keyof typeof LOCATION_SOURCE_LABELS] : src;

export {SECOND_PRESS_MS};
export const RING_SAVE_DELAY_MS = 300;

const draftOf = (config: AnchorConfig | null): RingDraft => ({
  radiusM: config?.radiusM ?? 30,
  warnOn: config ? config.warnRadiusM !== undefined : true,
  warnRadiusM: config?.warnRadiusM ?? 20,
});

const withRings = (config: AnchorConfig, draft: RingDraft): AnchorConfig => {
  const {warnRadiusM: _old, ...rest} = config;
  const warn = draft.warnOn ? clampWarnRadius(draft.warnRadiusM, draft.radiusM) : undefined;
  return warn === undefined ? {...rest, radiusM: draft.radiusM} : {...rest, radiusM: draft.radiusM, warnRadiusM: warn};
};

export interface AnchorWatchScreenProps {
  onExit: () => void;
  clock?: () => number;
  /** Whether this device can report its positions to the cloud for the vessel. */
  canReportPosition?: () => Promise<boolean>;
}

const reportsForVessel = () => canReportPositions(readActiveVehicleId(), thisDeviceSource().id);

export function AnchorWatchScreen({
  onExit,
  clock = Date.now,
  canReportPosition = reportsForVessel,
}: AnchorWatchScreenProps) {
  useWakeLock();
  const now = useWatchView(clock, 1000, ['settings_updated', 'watch_alarm_changed', 'gps_feed_updated']);
  const devices = useStored(DEVICES_KEY, parseDevices);
  const unit = unitSystemOf(useStoredText('lt_unit'));
  const distance = (metres: number) => unitDistance(metres, unit);
  const config = readAnchorConfig();
  const position = readVesselLocation();
  // Only a live fix the watch allows arms or re-drops it; one no longer current is asked about.
  const live = canArmFrom(position, now) ? position : null;
  const [draft, setDraft] = useState<RingDraft>(() => draftOf(config));
  const [adjusting, setAdjusting] = useState(false);
  const [askOld, setAskOld] = useState<'arm' | 'redrop' | null>(null);
  const disarmPress = useSecondPress(SECOND_PRESS_MS, clock);
  const [reachable, setReachable] = useState(true);
  const rights = useWatchRights(ANCHOR_CONTROLS);
  const saveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // The drafts follow the armed record when it changes elsewhere.
  const armedKey = config ? `${config.armedTs}:${config.radiusM}:${config.warnRadiusM ?? ''}` : '';
  const [draftFor, setDraftFor] = useState(armedKey);
  if (draftFor !== armedKey && saveTimer.current === undefined) {
    setDraftFor(armedKey);
    if (config) setDraft(draftOf(config));
  }

  const holderOn = hasLocationHolder('anchor');
  const checkReach = () => {
    const vid = readActiveVehicleId();
    if (isDemoVessel(vid)) return setReachable(true);
    canReportPosition()
      .then(setReachable)
      .catch(() => setReachable(false));
  };
  // biome-ignore lint/correctness/useExhaustiveDependencies: checked once on opening, and on "Try again"
  useEffect(() => {
    if (holderOn) checkReach();
  }, [holderOn]);

  useEffect(
    () => () => {
      if (saveTimer.current !== undefined) clearTimeout(saveTimer.current);
      // Leaving without a watch lets this device stop being the vessel's GPS for it.
      if (!readAnchorConfig()) removeLocationHolder('anchor');
    },
    [],
  );

  const changeDraft = (next: RingDraft) => {
    setDraft(next);
    if (!config) return;
    if (saveTimer.current !== undefined) clearTimeout(saveTimer.current);
    saveTimer.current = setTimeout(() => {
      saveTimer.current = undefined;
      const armed = readAnchorConfig();
      if (armed) saveAnchorConfig(withRings(armed, next));
    }, RING_SAVE_DELAY_MS);
  };

  const arm = () => {
    setAskOld(null);
    if (!live) return;
    saveAnchorConfig(
      withRings({lat: live.lat, lon: live.lon, radiusM: draft.radiusM, armedTs: clock(), src: live.src}, draft),
    );
  };
  const redrop = () => {
    setAskOld(null);
    if (!live || !config) return;
    saveAnchorConfig({...config, lat: live.lat, lon: live.lon, armedTs: clock(), src: live.src});
  };
  // A fix that is no longer current may not be where the vessel is: asked about first.
  const askThen = (what: 'arm' | 'redrop') => {
    if (isFixCurrent(live, devices, clock())) (what === 'arm' ? arm : redrop)();
    else setAskOld(what);
  };

  const watched = config ? watchedFix(config, position, readJudged(readActiveVehicleId(), config.armedTs)) : null;
  const feed = config
    ? watchFeedState({
        fixAt: watched?.ts || null,
        armedTs: config.armedTs,
        heartbeat: latestHeartbeat(),
        signature: watchSignature(config.armedTs, readZoneConfig()?.armedTs ?? null),
        now,
        staleMs: ANCHOR_STALE_MS,
      })
    : null;
  // The hub judging these very watches and checking in sees the vessel even on an old fix here.
  const status = anchorStatus(config, position, now, {
    devices,
    hubWatching: feed?.source === 'heartbeat' && feed.state === 'ok',
  });
  const fix = config ? status.fix : position;
  const fixAt = fix?.ts || null;
  const unseen = config !== null && (!status.current || feed?.state === 'lost');
  const shown = (metres: number) =>
    status.current || !fix ? distance(metres) : distanceAsOf(distance(metres), staleAge(fix.ts, now));
  const offBy = config ? null : disarmedElsewhere();
  // The map: the armed rings around the anchor, or a preview around the vessel before arming.
  const center = config ?? live;
  const mapRings: MapRing[] = [];
  const markers: MapMarker[] = [];
  if (config) {
    mapRings.push({lat: config.lat, lon: config.lon, radiusM: config.radiusM, color: '#ef4444'});
    if (config.warnRadiusM !== undefined)
      mapRings.push({lat: config.lat, lon: config.lon, radiusM: config.warnRadiusM, color: '#f59e0b'});
    markers.push({id: 'anchor', lat: config.lat, lon: config.lon, color: '#ef4444', label: ANCHOR_MARKER, glyph: '⚓'});
  } else if (live && rights.mayChange) {
    // The preview of the rings about to be dropped, for a member who may drop them.
    mapRings.push({lat: live.lat, lon: live.lon, radiusM: draft.radiusM, color: '#22c55e'});
    if (draft.warnOn) mapRings.push({lat: live.lat, lon: live.lon, radiusM: draft.warnRadiusM, color: '#f59e0b'});
  }
  const ringRadius = config?.radiusM ?? draft.radiusM;

  return (
    <div className="watch-screen theme-dark">
      <WatchTop exitLabel={EXIT_ANCHOR_WATCH} onExit={onExit}>
        {ANCHOR_WATCH_CHIP}{' '}
        <strong>
          {status.badge}
          {status.silenced ? SILENCED_SUFFIX : ''}
        </strong>
      </WatchTop>

      <div className="watch-body">
        {(fix || center) && (
          <div className="watch-map">
            <MiniMap
              lat={(fix ?? center)?.lat ?? 0}
              lon={(fix ?? center)?.lon ?? 0}
              zoom={16}
              maxZoom={20}
              fill
              showVessel={fix !== null}
              rings={mapRings}
              markers={markers}
              track={readAnchorTrack(config).map(([lat, lon]) => ({lat, lon}))}
              fitTo={center ? ringBoundsWith(center, ringRadius, config ? fix : null) : null}
              fitPadding={24}
            />
          </div>
        )}

        <div className="watch-panel">
          {holderOn && !reachable && (
            <p className="watch-alert">
              {CANNOT_REACH_CLOUD_ALARM}{' '}
              <button type="button" className="link-button" onClick={checkReach}>
                {TRY_AGAIN}
              </button>
            </p>
          )}

          {offBy && <p className="watch-note">{disarmedBy(writerName(offBy), formatTime(offBy.at, HOUR_MINUTE))}</p>}
          {config ? (
            // The theme's anchor panel, pulsing red for as long as the vessel drags, silenced or not.
            <section
              aria-label={ANCHOR_WATCH_CHIP}
              className={`watch-panel anchor-panel${status.badge === 'Dragging' ? ' anchor-panel-alarm' : ''}`}
            >
              {status.badge === 'Dragging' && status.alarmPresent && !status.silenced && (
                <button type="button" className="btn-danger-glow" onClick={() => silenceWatchAlarm('anchor', clock())}>
                  {SILENCE_ALARM}
                </button>
              )}
              <dl className="watch-figure watch-figure-main">
                <dt>{FROM_ANCHOR}</dt>
                <dd>{status.distance === null ? DASH : shown(status.distance)}</dd>
                <dd>{fromAnchorDetail(distance(config.radiusM))}</dd>
              </dl>
              <dl className="watch-figures">
                {watchFigure(ANCHOR_FIGURES.alarmRing, distance(config.radiusM))}
                {watchFigure(
                  ANCHOR_FIGURES.warnRing,
                  config.warnRadiusM === undefined ? OFF : distance(config.warnRadiusM),
                )}
                {watchFigure(ANCHOR_FIGURES.accuracy, fix?.acc === undefined ? DASH : `±${distance(fix.acc)}`)}
                {feed &&
                  watchFigure(ANCHOR_FIGURES.lastFix, watchFeedText(feed, latestHeartbeat(), fixAt, now), unseen)}
                {watchFigure(ANCHOR_FIGURES.armedFor, formatArmedFor(config.armedTs, now))}
                {watchFigure(ANCHOR_FIGURES.source, sourceLabel(config.src))}
              </dl>
              {unseen && <p className="watch-alert">{SCREEN_FEED_LOST}</p>}
              {status.other && (
                <p className="watch-note">
                  {otherSourceNote(
                    sourceLabel(status.other.src),
                    distance(status.other.distance),
                    sourceLabel(config.src),
                  )}
                </p>
              )}
              {rights.mayChange ? (
                <div className="watch-actions">
                  <button type="button" className="btn-secondary" onClick={() => setAdjusting(!adjusting)}>
                    {adjusting ? DONE : ADJUST_RINGS}
                  </button>
                  {live && (
                    <button type="button" className="btn-secondary" onClick={() => askThen('redrop')}>
                      {REDROP_HERE}
                    </button>
                  )}
                  <button type="button" className="btn-secondary" onClick={() => disarmPress.press(disarmAnchor)}>
                    {disarmPress.pending ? TAP_AGAIN_TO_DISARM : DISARM}
                  </button>
                </div>
              ) : (
                <p className="watch-note">{rights.refusal}</p>
              )}
              {askOld === 'redrop' && live && (
                <OldFixQuestion
                  label={sourceLabel(live.src)}
                  age={formatAge(live.ts, now)}
                  onYes={redrop}
                  onNo={() => setAskOld(null)}
                />
              )}
              {adjusting && rights.mayChange && <RingControls draft={draft} unit={unit} onChange={changeDraft} />}
            </section>
          ) : !rights.mayChange ? (
            <section aria-label={ANCHOR_WATCH_CHIP}>
              <p className="watch-note">{rights.refusal}</p>
            </section>
          ) : live ? (
            <section aria-label={ANCHOR_WATCH_CHIP} className="watch-panel">
              <p>{SET_THE_CIRCLE}</p>
              <RingControls draft={draft} unit={unit} onChange={changeDraft} />
              {askOld === 'arm' ? (
                <OldFixQuestion
                  label={sourceLabel(live.src)}
                  age={formatAge(live.ts, now)}
                  onYes={arm}
                  onNo={() => setAskOld(null)}
                />
              ) : (
                <div className="watch-actions">
                  <button type="button" className="btn-primary" onClick={() => askThen('arm')}>
                    {DROP_AND_ARM}
                  </button>
                </div>
              )}
              <p className="watch-note">
                {armsFrom(sourceLabel(live.src), live.acc === undefined ? undefined : distance(live.acc))}
              </p>
            </section>
          ) : isLivePosition(position) ? (
            <>
              <section aria-label={ANCHOR_WATCH_CHIP}>
                <h3>{WAITING_FOR_FIX}</h3>
                <p>{cannotArmDetail(untrustworthy(position), formatAge(position.ts, now))}</p>
              </section>
              {!hasPositionSource(devices) && <UseThisDeviceOffer holder="anchor" what="for the anchor watch" />}
            </>
          ) : hasPositionSource(devices) ? (
            <section aria-label={ANCHOR_WATCH_CHIP}>
              <h3>{WAITING_FOR_FIX}</h3>
              <p>{WAITING_FOR_FIX_DETAIL}</p>
            </section>
          ) : (
            <UseThisDeviceOffer holder="anchor" what="for the anchor watch" />
          )}
          {holderOn && <ThisDeviceOnNote holder="anchor" />}
        </div>
      </div>
    </div>
  );
}
