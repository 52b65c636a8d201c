// Keeps every position source this device is responsible for read: a live feed for a source in
// "listen" mode that can stream, else a poll; each fix saved as the vessel's location and reported
// to the cloud. The list is read again on every "settings_updated", and restarted only when what
// it reads changed (a rename does not restart a poll).

import {messageOf} from '../base/errors';
import {onWindowEvent} from '../base/events';
import {isDesktopShell} from '../platform/hosts';
import {routerVessel, type VesselDevice} from '../routers/vessel_access';
import {watchDevicePosition} from '../vessel/device_position';
import {type LocationSource, writeVesselLocation} from '../vessel/location';
import {isLiveGpsKind} from './gps_source_kinds';
import {localGpsSources, pollSecondsOf, runsOnThisDevice, sourceFingerprint, sourceKindOf} from './gps_sources';
import {type Decider, movementDecider} from './movement';
import type {Fix} from './nmea';
import {watchNmeaSource} from './nmea_watch';
import {readGpsSourceOnce} from './read_once';
import {reportPosition} from './report_position';
import {POSITION_TEXTS as T} from './texts';

export const FIRST_POLL_MS = 3000;

export interface RunnerLogEntry {
  type: 'info' | 'warning';
  message: string;
}

export interface RunnerOptions {
  /** The vessel's devices; the active vessel's by default. */
  devices?: () => VesselDevice[];
  /** This device as a source while a watch holds it; none by default. */
  thisDevice?: () => VesselDevice | null;
  /** Writes a line to the vessel's event log. */
  log?: (entry: RunnerLogEntry) => void;
  /** The save-and-report decider of a live source, made per source with its cloud interval. */
  decider?: (intervalMs: number) => Decider;
  save?: (fix: Fix, source: VesselDevice) => void;
  report?: (sourceId: string, fix: Fix) => unknown;
  now?: () => number;
}

const SOURCES: readonly string[] = [
  'device',
  'manual',
  'cradlepoint',
  'peplink',
  'glinet',
  'starlink',
  'nmea',
  'phone',
];
const locationSourceOf = (kind: string): LocationSource => (SOURCES.includes(kind) ? kind : 'glinet') as LocationSource;

/** The sources this device runs now: its share of the vessel's, and itself while held. */
export function runnerSources(devices: readonly VesselDevice[], thisDevice: VesselDevice | null): VesselDevice[] {
  const list = localGpsSources(devices).filter(runsOnThisDevice);
  if (thisDevice) list.push(thisDevice);
  return list;
}

export function startGpsSourceRunner(options: RunnerOptions = {}): () => void {
  const devices = options.devices ?? (() => routerVessel().devices());
  const thisDevice = options.thisDevice ?? (() => null);
  const now = options.now ?? Date.now;
  const log = options.log ?? (() => {});
  const decider = options.decider ?? ((intervalMs: number) => movementDecider(intervalMs, now));
  const save =
    options.save ??
    ((fix: Fix, source: VesselDevice) =>
      writeVesselLocation({...fix, ts: now(), src: locationSourceOf(sourceKindOf(source))}));
  const report = options.report ?? ((id: string, fix: Fix) => reportPosition(id, fix));

  let fingerprint: string | null = null;
  let stops: (() => void)[] = [];

  const stopAll = () => {
    for (const stop of stops) stop();
    stops = [];
  };

  const nameOf = (source: VesselDevice) => (typeof source.name === 'string' && source.name) || T.sourceName;

  const start = (source: VesselDevice) => {
    let state: 'ok' | 'failed' | null = null;
    let running = true;
    const succeed = (text: string | null) => {
      if (state !== 'ok' && text !== null) log({type: 'info', message: `${nameOf(source)}: ${text}`});
      state = 'ok';
    };
    const fail = (text: string) => {
      if (state !== 'failed') log({type: 'warning', message: `${nameOf(source)}: ${text}`});
      state = 'failed';
    };
    const kind = sourceKindOf(source);
    const intervalMs = pollSecondsOf(source) * 1000;

    if (source.gpsMode === 'listen' && isLiveGpsKind(kind)) {
      const decide = decider(intervalMs);
      const onFix = (fix: Fix) => {
        if (!running) return;
        succeed(T.liveActive);
        const choice = decide(fix);
        if (choice.save) save(fix, source);
        if (choice.report) void report(source.id, fix);
      };
      const onError = (message: string) => {
        if (running) fail(message || T.liveFailed);
      };
      let stop: (() => void) | null = null;
      try {
        if (kind === 'phone') stop = watchDevicePosition(onFix, onError);
        else if (isDesktopShell()) {
          watchNmeaSource(source.id, source, onFix).then(
            (stopWatch) => {
              if (running) stop = stopWatch;
              else stopWatch();
            },
            (reason: unknown) => onError(messageOf(reason, T.liveFailed)),
          );
        }
      } catch (reason) {
        onError(messageOf(reason, T.liveFailed));
      }
      stops.push(() => {
        running = false;
        stop?.();
      });
      return;
    }

    const poll = async () => {
      const read = await readGpsSourceOnce(source);
      if (!running) return;
      if (read.ok) {
        succeed(state === 'failed' ? T.fixRestored : null);
        save(read.value, source);
        void report(source.id, read.value);
      } else {
        fail(read.error || T.pollFailed);
      }
    };
    let timer: ReturnType<typeof setTimeout> | ReturnType<typeof setInterval> = setTimeout(() => {
      void poll();
      timer = setInterval(() => void poll(), intervalMs);
    }, FIRST_POLL_MS);
    stops.push(() => {
      running = false;
      clearTimeout(timer as ReturnType<typeof setTimeout>);
      clearInterval(timer as ReturnType<typeof setInterval>);
    });
  };

  const refresh = () => {
    const list = runnerSources(devices(), thisDevice());
    const next = sourceFingerprint(list);
    if (next === fingerprint) return;
    fingerprint = next;
    stopAll();
    for (const source of list) start(source);
  };

  refresh();
  const unlisten = onWindowEvent('settings_updated', refresh);
  return () => {
    unlisten();
    stopAll();
    fingerprint = null;
  };
}
