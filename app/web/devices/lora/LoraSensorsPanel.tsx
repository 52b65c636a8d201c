// The Devices tab's "LoRa sensors" panel: the vessel's sensors with their model, join state,
// battery, signal and current channels, rename and remove, and the outlet switch of a switchable
// sensor with its command's progress.

import {useCallback, useEffect, useState} from 'react';
import type {JsonRecord} from '../../base/json';
import {useVisibleInterval} from '../../base/visible_interval';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {onFeedSnapshot} from '../../cloud/listeners';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {formatAge} from '../../vessel/location';
import {roleCannot} from '../../vessel/role_limits';
import {can} from '../../vessel/roles';
import {useStanding} from '../../vessel/use_standing';
import {isDemoVessel} from '../../vessel/vessel_keys';
import {AddLoraSensorDialog} from './AddLoraSensorDialog';
import {listLoraSensors, readRelay, removeLoraSensor, renameLoraSensor, switchOutlet} from './lora_api';
import {effectiveState, isInFlight, type LoraSensor, type RelayView, relayButtons, relayStatusLine} from './lora_model';
import {type CatalogEntry, loadCatalog} from './station';
import {LORA_TEXTS as T} from './texts';

export const RELAY_POLL_MS = 60000;

type Listed =
  | {kind: 'loading'}
  | {kind: 'failed'; text: string; missing: boolean; refused: boolean}
  | {kind: 'ok'; sensors: LoraSensor[]};

export interface LoraSensorsPanelProps {
  vid: string;
  cloud?: CloudCallOptions;
  now?: () => number;
  /** The live reading of a sensor's cloud document; the feed by default. */
  watchReading?: (vid: string, devEui: string, next: (reading: JsonRecord | undefined) => void) => () => void;
}

const feedReading: NonNullable<LoraSensorsPanelProps['watchReading']> = (vid, devEui, next) =>
  onFeedSnapshot(`vehicles/${vid}/sensorState/lora-${devEui.toLowerCase()}`, (snapshot) => next(snapshot.data()));

function modelText(sensor: LoraSensor, entry: CatalogEntry | undefined): string {
  const name = [entry?.vendor, entry?.model].filter(Boolean).join(' ');
  return name || entry?.label || sensor.catalogId || '—';
}

function signalText(sensor: LoraSensor): string {
  const parts: string[] = [];
  if (sensor.rssi !== null) parts.push(`${Math.round(sensor.rssi)} dBm`);
  if (sensor.snr !== null) parts.push(`SNR ${sensor.snr} dB`);
  return parts.join(' · ') || '—';
}

export function LoraSensorsPanel({
  vid,
  cloud: given = {},
  now = Date.now,
  watchReading = feedReading,
}: LoraSensorsPanelProps) {
  const [cloud] = useState(given);
  const standing = useStanding();
  const demo = isDemoVessel(vid);
  const [listed, setListed] = useState<Listed>({kind: 'loading'});
  const [catalog, setCatalog] = useState<CatalogEntry[]>([]);
  const [adding, setAdding] = useState(false);
  const [line, setLine] = useState<{text: string; ok: boolean} | null>(null);

  const reload = useCallback(async () => {
    const list = await listLoraSensors(vid, cloud);
    setListed(
      list.ok
        ? {kind: 'ok', sensors: list.sensors}
        : {kind: 'failed', text: list.text, missing: list.missing, refused: list.refused},
    );
  }, [vid, cloud]);

  useEffect(() => {
    if (!demo) void reload();
  }, [demo, reload]);

  const hasSensors = listed.kind === 'ok' && listed.sensors.length > 0;
  useEffect(() => {
    if (!hasSensors) return;
    let live = true;
    void loadCatalog(cloud).then((read) => {
      if (live && read.ok) setCatalog(read.entries);
    });
    return () => {
      live = false;
    };
  }, [hasSensors, cloud]);

  if (demo)
    return (
      <section aria-label={T.panelTitle}>
        <h3>{T.panelTitle}</h3>
        <p>{T.demo}</p>
      </section>
    );

  const mayAdd = can(standing, 'add_device') && !(listed.kind === 'failed' && listed.missing);
  return (
    <section aria-label={T.panelTitle}>
      <h3>{T.panelTitle}</h3>
      {line && <ResultLine text={line.text} tone={line.ok ? 'ok' : 'error'} />}
      {listed.kind === 'loading' && <p>{T.loading}</p>}
      {listed.kind === 'failed' && <p>{listed.refused ? roleCannot(standing, T.seeSensors) : listed.text}</p>}
      {listed.kind === 'ok' && listed.sensors.length === 0 && <p>{T.none}</p>}
      {listed.kind === 'ok' &&
        listed.sensors.map((sensor) => (
          <SensorRow
            key={sensor.devEui}
            vid={vid}
            sensor={sensor}
            entry={catalog.find((entry) => entry.catalogId === sensor.catalogId)}
            cloud={cloud}
            now={now}
            watchReading={watchReading}
            mayRename={can(standing, 'change_settings')}
            mayRemove={can(standing, 'remove_device')}
            mayControl={can(standing, 'control_devices')}
            onResult={(text, ok, reloadList) => {
              setLine({text, ok});
              if (reloadList) void reload();
            }}
          />
        ))}
      {mayAdd && listed.kind !== 'loading' && !adding && (
        <button type="button" onClick={() => setAdding(true)}>
          {T.add}
        </button>
      )}
      {adding && (
        <AddLoraSensorDialog vid={vid} cloud={cloud} onClose={() => setAdding(false)} onJoined={() => void reload()} />
      )}
    </section>
  );
}

interface SensorRowProps {
  vid: string;
  sensor: LoraSensor;
  entry: CatalogEntry | undefined;
  cloud: CloudCallOptions;
  now: () => number;
  watchReading: NonNullable<LoraSensorsPanelProps['watchReading']>;
  mayRename: boolean;
  mayRemove: boolean;
  mayControl: boolean;
  onResult: (text: string, ok: boolean, reload: boolean) => void;
}

function SensorRow({
  vid,
  sensor,
  entry,
  cloud,
  now,
  watchReading,
  mayRename,
  mayRemove,
  mayControl,
  onResult,
}: SensorRowProps) {
  const [reading, setReading] = useState<JsonRecord | undefined>(undefined);
  const [relay, setRelay] = useState<RelayView | null>(sensor.relay);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [removing, setRemoving] = useState(false);
  const [busy, setBusy] = useState(false);
  const label = sensor.name || sensor.devEui;

  useEffect(() => watchReading(vid, sensor.devEui, setReading), [vid, sensor.devEui, watchReading]);
  useEffect(() => setRelay(sensor.relay), [sensor.relay]);

  const outlet = reading?.out;
  const inFlight = relay !== null && isInFlight(effectiveState(relay, now()));
  // While a command is on its way the view is read again every minute (while the page is shown)
  // and when the outlet changes.
  const reread = useCallback(
    () => void readRelay(vid, sensor.devEui, cloud).then((view) => view && setRelay(view)),
    [vid, sensor.devEui, cloud],
  );
  useVisibleInterval(inFlight ? reread : null, RELAY_POLL_MS, false);
  useEffect(() => {
    if (outlet === undefined) return;
    void readRelay(vid, sensor.devEui, cloud).then((view) => view && setRelay(view));
  }, [outlet, vid, sensor.devEui, cloud]);

  const switchable = entry?.switchable === true || relay !== null;
  const shore =
    outlet === '1' || outlet === 1 || outlet === true
      ? 'On'
      : outlet === '0' || outlet === 0 || outlet === false
        ? 'Off'
        : relay?.on === true
          ? 'On'
          : relay?.on === false
            ? 'Off'
            : '—';
  const channels = [1, 2, 3, 4].flatMap((n) => {
    const value = Number(reading?.[`a${n}`]);
    return reading?.[`a${n}`] !== undefined && Number.isFinite(value) ? [[n, value] as const] : [];
  });

  const press = async (on: boolean) => {
    setBusy(true);
    const outcome = await switchOutlet(vid, sensor.devEui, on, cloud);
    setBusy(false);
    if (outcome.ok) setRelay(outcome.relay);
    else onResult(outcome.text, false, outcome.reload);
  };

  const status = relayStatusLine(relay, now());
  return (
    <article className="lora-sensor" aria-label={label}>
      <h4>{label}</h4>
      {sensor.signalWeak && (
        <p>
          <span className="alert-badge warning">{T.weakBadge}</span> {T.weakNote}
        </p>
      )}
      {reading?.event === 'shore_power.lost' && (
        <p role="alert">
          <strong>{T.shoreLost}</strong> {T.shoreLostNote}
        </p>
      )}
      <dl>
        <dt>Model</dt>
        <dd>{modelText(sensor, entry)}</dd>
        <dt>Status</dt>
        <dd>{sensor.joined ? 'Joined' : 'Not joined'}</dd>
        <dt>Last heard</dt>
        <dd>{sensor.lastSeenAt > 0 ? formatAge(sensor.lastSeenAt, now()) : 'never'}</dd>
        <dt>Battery</dt>
        <dd>{sensor.battery !== null ? `${Math.round(sensor.battery)}%` : '—'}</dd>
        <dt>Signal</dt>
        <dd>{signalText(sensor)}</dd>
        {channels.map(([n, amps]) => (
          <div key={n}>
            <dt>{`Channel ${n}`}</dt>
            <dd>{`${amps.toFixed(2)} A`}</dd>
          </div>
        ))}
        {switchable && (
          <>
            <dt>Shore power</dt>
            <dd>{shore}</dd>
          </>
        )}
      </dl>
      {entry?.lorawan === '1.0.4' && <p>{T.resetNote}</p>}
      {entry?.vendor?.toLowerCase() === 'dragino' && <p>{T.draginoNote}</p>}
      {(entry?.role ?? sensor.role) === 'flood' && <p>{T.floodNote}</p>}
      {relay && mayControl && (
        <div>
          {relayButtons(relay, now()).map((want) => (
            <button key={want} type="button" disabled={busy} onClick={() => void press(want === 'on')}>
              {want === 'on' ? T.turnOn : T.turnOff}
            </button>
          ))}
          {status && <p role="status">{status}</p>}
        </div>
      )}
      {mayRename && renaming === null && (
        <button type="button" onClick={() => setRenaming(sensor.name)}>
          {T.rename}
        </button>
      )}
      {renaming !== null && (
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void renameLoraSensor(vid, sensor.devEui, renaming, cloud).then((outcome) => {
              if (outcome.ok) setRenaming(null);
              onResult(outcome.text, outcome.ok, outcome.ok || outcome.reload);
            });
          }}
        >
          <label>
            Name
            <input maxLength={TEXT_LIMITS.name} value={renaming} onChange={(e) => setRenaming(e.target.value)} />
          </label>
          <LimitNote length={(renaming ?? '').length} max={TEXT_LIMITS.name} />
          <button type="submit">{T.save}</button>
          <button type="button" onClick={() => setRenaming(null)}>
            {T.cancel}
          </button>
        </form>
      )}
      {mayRemove && !removing && (
        <button type="button" onClick={() => setRemoving(true)}>
          {T.remove}
        </button>
      )}
      {removing && (
        <div>
          <button
            type="button"
            onClick={() =>
              void removeLoraSensor(vid, sensor, cloud).then((outcome) => {
                setRemoving(false);
                onResult(outcome.text, outcome.ok, outcome.ok || outcome.reload);
              })
            }
          >
            {T.removeAsk(label)}
          </button>
          <button type="button" onClick={() => setRemoving(false)}>
            {T.cancel}
          </button>
        </div>
      )}
    </article>
  );
}
