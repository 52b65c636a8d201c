// The voyage history of the Location page: record a passage on its own, end it, and open, inspect
// or delete the vessel's recorded voyages.

import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import '../presence/watch_screens.css';

import {useCallback, useEffect, useState} from 'react';

import {messageOf} from '../../base/errors';
import {asList, parseJson} from '../../base/json';
import {useStored, useStoredText} from '../../base/use_stored';
import {useWindowEvent} from '../../base/use_window_event';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {DeferredMiniMap} from '../../ui/map/DeferredMiniMap';
import {DEVICES_KEY, vesselValue} from '../../vessel/config_keys';
import {roleCannot} from '../../vessel/role_limits';
import {can, isAdmin} from '../../vessel/roles';
import {formatDateTime} from '../../vessel/time';
import {useStanding} from '../../vessel/use_standing';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {hasPositionSource} from '../presence/position_sources';
import {ThisDeviceOnNote, UseThisDeviceOffer} from '../presence/ThisDevice';
import {useWatchView} from '../presence/use_watch_view';
import {type Fix, formatDuration, formatSpeed, formatTripDistance, trackStats} from './motion';
import {
  DELETE_CONFIRM,
  DELETE_FAILED,
  deleteVoyageLabel,
  END_VOYAGE,
  FINISH_FAILED,
  FINISHING,
  FIXES_RECORDED,
  HISTORY_CHIPS,
  HISTORY_INTRO,
  HISTORY_TITLE,
  IN_PROGRESS,
  LOAD_TRACK_FAILED,
  LOAD_VOYAGES_FAILED,
  LOADING_TRACK,
  NAME,
  NO_VOYAGES,
  ONE_FIX,
  OPTIONAL,
  RECORD_VOYAGES,
  RECORDING_NOTE,
  START_VOYAGE,
  STARTED,
  TRIP_FIGURES,
  VOYAGE_FIGURES,
  WARNING_PREFIX,
} from './texts';
import {deleteVoyage, listVoyages, readVoyageFixes, type VoyageSummary} from './voyage_api';
import {finishVoyage, readActiveVoyage, recordedFixCount, startVoyage} from './voyage_recording';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);

type Opened = {id: string; fixes: Fix[] | null; error: string | null};

export function VoyageHistoryCard({cloud, clock = Date.now}: {cloud?: CloudCallOptions; clock?: () => number}) {
  const now = useWatchView(clock, 1000, ['settings_updated', 'voyage_updated']);
  const vid = useStoredText(ACTIVE_VEHICLE_KEY) ?? '';
  const devices = useStored(DEVICES_KEY, parseDevices);
  const standing = useStanding();
  const [voyages, setVoyages] = useState<VoyageSummary[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [opened, setOpened] = useState<Opened | null>(null);
  const [asking, setAsking] = useState<string | null>(null);
  const recording = readActiveVoyage();
  const unit = vesselValue('lt_unit');

  const reload = useCallback(() => {
    if (!vid) return setVoyages([]);
    listVoyages(vid, cloud)
      .then((list) => {
        setVoyages(list);
        setError(null);
      })
      .catch(() => setError(LOAD_VOYAGES_FAILED));
  }, [vid, cloud]);
  useEffect(() => reload(), [reload]);
  useWindowEvent('voyage_updated', () => {
    // A recording that started or ended elsewhere changes the list.
    if (!readActiveVoyage()) reload();
  });

  const start = async () => {
    setError(null);
    const result = await startVoyage(vid, name, clock(), cloud);
    setName('');
    if (result.error) setError(result.error);
    reload();
  };
  const end = async () => {
    if (!recording) return;
    setBusy(true);
    setError(null);
    try {
      await finishVoyage(recording, vid, clock(), cloud);
    } catch (failure) {
      setError(messageOf(failure, FINISH_FAILED));
    } finally {
      setBusy(false);
      reload();
    }
  };
  const open = (voyage: VoyageSummary) => {
    if (opened?.id === voyage.id) return setOpened(null);
    setOpened({id: voyage.id, fixes: null, error: null});
    readVoyageFixes(vid, voyage.id, cloud)
      .then((fixes) => setOpened((now) => (now?.id === voyage.id ? {...now, fixes} : now)))
      .catch(() => setOpened((now) => (now?.id === voyage.id ? {...now, error: LOAD_TRACK_FAILED} : now)));
  };
  const remove = async (id: string) => {
    setAsking(null);
    try {
      await deleteVoyage(vid, id, cloud);
      if (opened?.id === id) setOpened(null);
    } catch (failure) {
      setError(messageOf(failure, DELETE_FAILED));
    }
    reload();
  };
  const mayDelete = standing.isOwner || isAdmin(standing);
  // The cloud keeps the voyages of the members who may operate the vessel's devices, not of those
  // who only watch it.
  const mayRecord = can(standing, 'control_devices');
  const titleOf = (voyage: VoyageSummary) => voyage.name.trim() || formatDateTime(voyage.startedAt);

  return (
    <section className="glass-card watch-card" aria-label={HISTORY_TITLE}>
      <h2>
        {HISTORY_TITLE} <span className="status-chip">{recording ? HISTORY_CHIPS.recording : HISTORY_CHIPS.off}</span>
      </h2>
      {recording ? (
        <>
          <dl className="watch-figures">
            <div className="watch-figure">
              <dt>{STARTED}</dt>
              <dd>{formatDateTime(recording.startedAt)}</dd>
            </div>
            <div className="watch-figure">
              <dt>{FIXES_RECORDED}</dt>
              <dd>{recordedFixCount(recording)}</dd>
            </div>
            <div className="watch-figure">
              <dt>{TRIP_FIGURES.elapsed}</dt>
              <dd>{formatDuration(now - recording.startedAt)}</dd>
            </div>
          </dl>
          <p className="watch-note">{RECORDING_NOTE}</p>
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => void end()}>
            {busy ? FINISHING : END_VOYAGE}
          </button>
        </>
      ) : !mayRecord ? (
        <p className="watch-note">{roleCannot(standing, RECORD_VOYAGES)}</p>
      ) : hasPositionSource(devices) ? (
        <>
          <p>{HISTORY_INTRO}</p>
          <ThisDeviceOnNote holder="voyage" />
          <label className="form-label">
            {NAME}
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
            {START_VOYAGE}
          </button>
        </>
      ) : (
        <UseThisDeviceOffer holder="voyage" what="to record this voyage" />
      )}
      {error && <p role="alert">{`${WARNING_PREFIX}${error}`}</p>}
      {voyages.length === 0 && !recording && !error && <p>{NO_VOYAGES}</p>}
      <ul className="voyage-list">
        {voyages.map((voyage) => (
          <li key={voyage.id}>
            <button type="button" className="btn-secondary" onClick={() => open(voyage)}>
              {titleOf(voyage)}{' '}
              {voyage.endedAt === null
                ? IN_PROGRESS
                : `${formatTripDistance(voyage.distanceM, unit)} · ${formatDuration(voyage.endedAt - voyage.startedAt)}`}
            </button>
            {mayDelete && (
              <button
                type="button"
                className="btn-secondary"
                aria-label={deleteVoyageLabel(titleOf(voyage))}
                onClick={() => setAsking(voyage.id)}
              >
                🗑
              </button>
            )}
            {asking === voyage.id && (
              <div role="alertdialog" aria-label={DELETE_CONFIRM}>
                <p>{DELETE_CONFIRM}</p>
                <button type="button" className="btn-danger-glow" onClick={() => void remove(voyage.id)}>
                  Delete
                </button>
                <button type="button" className="btn-secondary" onClick={() => setAsking(null)}>
                  Cancel
                </button>
              </div>
            )}
            {opened?.id === voyage.id && <VoyageDetail opened={opened} unit={unit} />}
          </li>
        ))}
      </ul>
    </section>
  );
}

function VoyageDetail({opened, unit}: {opened: Opened; unit: string}) {
  if (opened.error) return <p role="alert">{`${WARNING_PREFIX}${opened.error}`}</p>;
  if (opened.fixes === null) return <p>{LOADING_TRACK}</p>;
  if (opened.fixes.length <= 1) return <p>{ONE_FIX}</p>;
  const stats = trackStats(opened.fixes);
  const rows: [string, string][] = [
    [VOYAGE_FIGURES.distance, formatTripDistance(stats.distanceM, unit)],
    [VOYAGE_FIGURES.duration, formatDuration(stats.durationMs)],
    [VOYAGE_FIGURES.average, formatSpeed(stats.avgSpeedMps, unit)],
    [VOYAGE_FIGURES.top, formatSpeed(stats.maxSpeedMps, unit)],
    [VOYAGE_FIGURES.fixes, String(stats.fixCount)],
    [VOYAGE_FIGURES.started, formatDateTime((opened.fixes[0] as Fix).ts)],
  ];
  const middle = opened.fixes[Math.floor(opened.fixes.length / 2)] as Fix;
  return (
    <>
      <DeferredMiniMap lat={middle.lat} lon={middle.lon} zoom={12} showVessel={false} track={opened.fixes} />
      <dl className="watch-figures">
        {rows.map(([label, value]) => (
          <div key={label} className="watch-figure">
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </>
  );
}
