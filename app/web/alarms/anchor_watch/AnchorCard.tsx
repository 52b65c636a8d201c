// The anchor card of the Location page: the armed watch at a glance (distance, rings, source and
// feed) with a way into the Anchor Watch, or the fields to arm it from here.

import '../presence/watch_screens.css';

import {useState} from 'react';

import {emitWindowEvent} from '../../base/events';
import {asList, parseJson} from '../../base/json';
import {useNow} from '../../base/use_now';
import {useStored, useStoredText} from '../../base/use_stored';
import {SECOND_PRESS_MS, useSecondPress} from '../../ui/use_second_press';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {writerName} from '../../vessel/key_writers';
import {formatAge, LOCATION_SOURCE_LABELS, readVesselLocation, staleAge} from '../../vessel/location';
import {formatTime} from '../../vessel/time';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {hasPositionSource} from '../presence/position_sources';
import {UseThisDeviceOffer} from '../presence/ThisDevice';
import {useWatchRights} from '../presence/use_watch_rights';
import {useWatchView} from '../presence/use_watch_view';
import {watchFigure} from '../presence/watch_parts';
import {
  clampRadius,
  clampWarnRadius,
  disarmAnchor,
  disarmedElsewhere,
  isLivePosition,
  readAnchorConfig,
  saveAnchorConfig,
} from './anchor_config';
import {canArmFrom, untrustworthy, watchFeedState} from './anchor_judgement';
import {anchorStatus} from './anchor_status';
import {OldFixQuestion} from './OldFixQuestion';
import {ANCHOR_STALE_MS, isFixCurrent} from './stale_fix';
import {
  ANCHOR_CARD_TITLE,
  ANCHOR_CONTROLS,
  ARM_ANCHOR_ALARM,
  alarmRingField,
  CARD_FEED_LOST,
  CARD_FIGURES,
  CARD_INTRO,
  CARD_RINGS_NOTE,
  CARD_WAITING,
  CARD_WATCHING_NOTE,
  cannotArmDetail,
  DISARM,
  disarmedBy,
  distanceAsOf,
  HOUR_MINUTE,
  OPEN_ANCHOR_WATCH,
  OPEN_ANCHOR_WATCH_PLAIN,
  otherSourceNote,
  TAP_AGAIN_TO_DISARM,
  type UnitSystem,
  unitDistance,
  unitSystemOf,
  warningRingField,
  watchingVia,
} from './texts';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);
const sourceLabel = (src: string) =>
  Object.hasOwn(LOCATION_SOURCE_LABELS, src) ? LOCATION_SOURCE_LABELS[src as keyof typeof LOCATION_SOURCE_LABELS] : src;

// The ring fields take the vessel's unit; the watch keeps metres.
const FEET_PER_M = 3.28084;
const toMetres = (value: number, unit: UnitSystem) => (unit === 'metric' ? value : value / FEET_PER_M);
const fromMetres = (metres: number, unit: UnitSystem) => (unit === 'metric' ? metres : Math.round(metres * FEET_PER_M));

const openWatch = () => emitWindowEvent('navigate_view', 'anchor');

export function AnchorCard({clock = Date.now}: {clock?: () => number}) {
  useWatchView(clock);
  // Ages count on from the shared tick, as every age beside them does.
  const now = useNow(clock);
  const devices = useStored(DEVICES_KEY, parseDevices);
  const unit = unitSystemOf(useStoredText('lt_unit'));
  const distance = (metres: number) => unitDistance(metres, unit);
  const [radius, setRadius] = useState(() => String(fromMetres(30, unit)));
  const [warn, setWarn] = useState('');
  const [askOld, setAskOld] = useState(false);
  const disarmPress = useSecondPress(SECOND_PRESS_MS, clock);
  const rights = useWatchRights(ANCHOR_CONTROLS);
  const config = readAnchorConfig();
  const position = readVesselLocation();
  const status = anchorStatus(config, position, now, {devices});
  const chip = status.badge;

  const arm = () => {
    if (!position || !canArmFrom(position, clock())) return;
    setAskOld(false);
    const radiusM = clampRadius(toMetres(Number(radius), unit));
    const warnRadiusM = warn.trim() === '' ? undefined : clampWarnRadius(toMetres(Number(warn), unit), radiusM);
    const armed = {lat: position.lat, lon: position.lon, radiusM, armedTs: clock(), src: position.src};
    saveAnchorConfig(warnRadiusM === undefined ? armed : {...armed, warnRadiusM});
  };
  // A fix that is no longer current may not be where the vessel is: asked about first.
  const askThenArm = () => (isFixCurrent(position, devices, clock()) ? arm() : setAskOld(true));

  let body: React.ReactNode;
  if (config) {
    const fix = status.fix;
    const lost =
      watchFeedState({
        fixAt: fix?.ts || null,
        armedTs: config.armedTs,
        heartbeat: null,
        signature: '0',
        now,
        staleMs: ANCHOR_STALE_MS,
      }).state === 'lost';
    const shown = (metres: number) =>
      status.current || !fix ? distance(metres) : distanceAsOf(distance(metres), staleAge(fix.ts, now));
    body = (
      <>
        <dl className="watch-figures">
          {status.distance !== null &&
            watchFigure(CARD_FIGURES.distance, shown(status.distance), status.distance > config.radiusM)}
          {watchFigure(CARD_FIGURES.alarmRing, distance(config.radiusM))}
          {config.warnRadiusM !== undefined &&
            watchFigure(
              CARD_FIGURES.warnRing,
              distance(config.warnRadiusM),
              status.distance !== null && status.distance > config.warnRadiusM,
            )}
          {watchFigure(CARD_FIGURES.via, watchingVia(sourceLabel(config.src), formatAge(config.armedTs, now)))}
          {watchFigure(
            CARD_FIGURES.lastFix,
            fix?.ts ? (status.current ? formatAge : staleAge)(fix.ts, now) : '—',
            lost || !status.current,
          )}
        </dl>
        {(lost || !status.current) && <p className="watch-alert">{CARD_FEED_LOST}</p>}
        {status.other && (
          <p className="watch-note">
            {otherSourceNote(sourceLabel(status.other.src), distance(status.other.distance), sourceLabel(config.src))}
          </p>
        )}
        <p className="watch-note">{CARD_WATCHING_NOTE}</p>
        <div className="button-row">
          <button type="button" className="btn-primary" onClick={openWatch}>
            {OPEN_ANCHOR_WATCH}
          </button>
          {rights.mayChange && (
            <button type="button" className="btn-secondary" onClick={() => disarmPress.press(disarmAnchor)}>
              {disarmPress.pending ? TAP_AGAIN_TO_DISARM : DISARM}
            </button>
          )}
        </div>
        {!rights.mayChange && <p className="watch-note">{rights.refusal}</p>}
      </>
    );
  } else if (!rights.mayChange) {
    body = (
      <>
        <p className="watch-note">{rights.refusal}</p>
        <button type="button" className="btn-secondary" onClick={openWatch}>
          {OPEN_ANCHOR_WATCH_PLAIN}
        </button>
      </>
    );
  } else if (canArmFrom(position, now)) {
    body = (
      <>
        <p>{CARD_INTRO}</p>
        <label className="form-label">
          {alarmRingField(unit)}
          <input
            className="form-input"
            type="number"
            min={fromMetres(10, unit)}
            max={fromMetres(500, unit)}
            value={radius}
            onChange={(event) => setRadius(event.target.value)}
          />
        </label>
        <label className="form-label">
          {warningRingField(unit)}
          <input
            className="form-input"
            type="number"
            min={fromMetres(10, unit)}
            placeholder="off"
            value={warn}
            onChange={(event) => setWarn(event.target.value)}
          />
        </label>
        <p>{distance(clampRadius(toMetres(Number(radius), unit)))}</p>
        {askOld && position ? (
          <OldFixQuestion
            label={sourceLabel(position.src)}
            age={formatAge(position.ts, now)}
            onYes={arm}
            onNo={() => setAskOld(false)}
          />
        ) : (
          <div className="button-row">
            <button type="button" className="btn-primary" onClick={askThenArm}>
              {ARM_ANCHOR_ALARM}
            </button>
            <button type="button" className="btn-secondary" onClick={openWatch}>
              {OPEN_ANCHOR_WATCH_PLAIN}
            </button>
          </div>
        )}
        <p className="watch-note">{CARD_RINGS_NOTE}</p>
      </>
    );
  } else if (isLivePosition(position)) {
    body = <p>{cannotArmDetail(untrustworthy(position), formatAge(position.ts, now))}</p>;
  } else if (hasPositionSource(devices)) {
    body = <p>{CARD_WAITING}</p>;
  } else {
    body = <UseThisDeviceOffer holder="anchor" what="for the anchor alarm" />;
  }
  const offBy = config ? null : disarmedElsewhere();

  return (
    <section className="glass-card watch-card" aria-label={ANCHOR_CARD_TITLE}>
      <h2>
        {ANCHOR_CARD_TITLE} {chip && <span className="status-chip">{chip}</span>}
      </h2>
      {offBy && <p className="watch-note">{disarmedBy(writerName(offBy), formatTime(offBy.at, HOUR_MINUTE))}</p>}
      {body}
    </section>
  );
}
