// The anchor card of the Location page: the armed watch at a glance (distance, rings, source and
// feed) with a way into the Anchor Watch, or the fields to arm it from here.

import '../presence/watch_screens.css';

import {useState} from 'react';

import {emitWindowEvent} from '../../base/events';
import {asList, parseJson} from '../../base/json';
import {useStored, useStoredText} from '../../base/use_stored';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {formatAge, LOCATION_SOURCE_LABELS, readVesselLocation} from '../../vessel/location';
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
  isLivePosition,
  readAnchorConfig,
  saveAnchorConfig,
} from './anchor_config';
import {ANCHOR_STALE_MS, canArmFrom, watchFeedState} from './anchor_judgement';
import {anchorStatus} from './anchor_status';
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
  DISARM,
  OPEN_ANCHOR_WATCH,
  OPEN_ANCHOR_WATCH_PLAIN,
  staleFixDetail,
  type UnitSystem,
  unitDistance,
  unitSystemOf,
  warningRingField,
  watchingVia,
} from './texts';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);
const sourceLabel = (src: string) =>
  Object.hasOwn(LOCATION_SOURCE_LABELS, src) ? LOCATION_SOURCE_LABELS[src as keyof typeof LOCATION_SOURCE_LABELS] : src;
export const CARD_REFRESH_MS = 30000;

// The ring fields take the vessel's unit; the watch keeps metres.
const FEET_PER_M = 3.28084;
const toMetres = (value: number, unit: UnitSystem) => (unit === 'metric' ? value : value / FEET_PER_M);
const fromMetres = (metres: number, unit: UnitSystem) => (unit === 'metric' ? metres : Math.round(metres * FEET_PER_M));

const openWatch = () => emitWindowEvent('navigate_view', 'anchor');

export function AnchorCard({clock = Date.now}: {clock?: () => number}) {
  const now = useWatchView(clock, CARD_REFRESH_MS);
  const devices = useStored(DEVICES_KEY, parseDevices);
  const unit = unitSystemOf(useStoredText('lt_unit'));
  const distance = (metres: number) => unitDistance(metres, unit);
  const [radius, setRadius] = useState(() => String(fromMetres(30, unit)));
  const [warn, setWarn] = useState('');
  const rights = useWatchRights(ANCHOR_CONTROLS);
  const config = readAnchorConfig();
  const position = readVesselLocation();
  const status = anchorStatus(config, position, now);
  const chip = !config ? 'Off' : status.distance === null ? null : status.badge;

  const arm = () => {
    if (!position || !canArmFrom(position, clock())) return;
    const radiusM = clampRadius(toMetres(Number(radius), unit));
    const warnRadiusM = warn.trim() === '' ? undefined : clampWarnRadius(toMetres(Number(warn), unit), radiusM);
    const armed = {lat: position.lat, lon: position.lon, radiusM, armedTs: clock(), src: position.src};
    saveAnchorConfig(warnRadiusM === undefined ? armed : {...armed, warnRadiusM});
  };

  let body: React.ReactNode;
  if (config) {
    const lost =
      watchFeedState({
        fixAt: position?.ts || null,
        armedTs: config.armedTs,
        heartbeat: null,
        signature: '0',
        now,
        staleMs: ANCHOR_STALE_MS,
      }).state === 'lost';
    body = (
      <>
        <dl className="watch-figures">
          {status.distance !== null &&
            watchFigure(CARD_FIGURES.distance, distance(status.distance), status.distance > config.radiusM)}
          {watchFigure(CARD_FIGURES.alarmRing, distance(config.radiusM))}
          {config.warnRadiusM !== undefined &&
            watchFigure(
              CARD_FIGURES.warnRing,
              distance(config.warnRadiusM),
              status.distance !== null && status.distance > config.warnRadiusM,
            )}
          {watchFigure(CARD_FIGURES.via, watchingVia(sourceLabel(config.src), formatAge(config.armedTs, now)))}
          {watchFigure(CARD_FIGURES.lastFix, position?.ts ? formatAge(position.ts, now) : '—', lost)}
        </dl>
        {lost && <p className="watch-alert">{CARD_FEED_LOST}</p>}
        <p className="watch-note">{CARD_WATCHING_NOTE}</p>
        <div className="button-row">
          <button type="button" className="btn-primary" onClick={openWatch}>
            {OPEN_ANCHOR_WATCH}
          </button>
          {rights.mayChange && (
            <button type="button" className="btn-secondary" onClick={disarmAnchor}>
              {DISARM}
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
        <div className="button-row">
          <button type="button" className="btn-primary" onClick={arm}>
            {ARM_ANCHOR_ALARM}
          </button>
          <button type="button" className="btn-secondary" onClick={openWatch}>
            {OPEN_ANCHOR_WATCH_PLAIN}
          </button>
        </div>
        <p className="watch-note">{CARD_RINGS_NOTE}</p>
      </>
    );
  } else if (isLivePosition(position)) {
    body = <p>{staleFixDetail(formatAge(position.ts, now))}</p>;
  } else if (hasPositionSource(devices)) {
    body = <p>{CARD_WAITING}</p>;
  } else {
    body = <UseThisDeviceOffer holder="anchor" what="for the anchor alarm" />;
  }

  return (
    <section className="glass-card watch-card" aria-label={ANCHOR_CARD_TITLE}>
      <h2>
        {ANCHOR_CARD_TITLE} {chip && <span className="status-chip">{chip}</span>}
      </h2>
      {body}
    </section>
  );
}
