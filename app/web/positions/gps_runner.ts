// Keeps every position source this device is responsible for read: a live feed for a source in
// "listen" mode that can stream, else a poll; each fix saved as the vessel's location and reported
// to the cloud. The list is read again on every "settings_updated", and restarted only when what
// it reads changed (a rename does not restart a poll). Each line it logs names its source; a
// source on a network this device is not on (a member at home) is no failing source: said once,
// as a note.

import {messageOf} from '../base/errors';
import {type LocationSource, onWindowEvent} from '../base/events';
import {isBoatLanAddress} from '../base/lan_address';
import {invokeNative} from '../platform/bridge';
import {isNativeBuild} from '../platform/build_flags';
import {isDesktopShell} from '../platform/hosts';
import {lanPrefixes} from '../platform/lan_target';
import {routerVessel, type VesselDevice} from '../routers/vessel_access';
import {watchDevicePosition} from '../vessel/device_position';
import {writeVesselLocation} from '../vessel/location';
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
  /** "{source's name}: {text}". */
  message: string;
  /** The source the line is about, and the line without its name. */
  sourceId: string;
  text: string;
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
  /** This device's IPv4 addresses; null when they cannot be known. */
  localAddresses?: () => Promise<readonly string[] | null>;
}

const ownAddresses = async (): Promise<readonly string[] | null> => {
  if (!isNativeBuild && !isDesktopShell()) return null;
  const addresses = await invokeNative('local_ipv4s', {}).catch(() => null);
  return Array.isArray(addresses) ? addresses : null;
};

/**
 * Whether the source's address is a LAN address on none of this device's networks (by their /24):
 * this device is away from the boat, not the source failing. False when that cannot be told.
 */
export function offThisNetwork(host: string, addresses: readonly string[] | null): boolean {
  if (addresses === null) return false;
  const [prefix] = lanPrefixes([host.trim()]);
  if (prefix === undefined || !isBoatLanAddress(host.trim())) return false;
  return !lanPrefixes(addresses).includes(prefix);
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
  const localAddresses = options.localAddresses ?? ownAddresses;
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
    let state: 'ok' | 'failed' | 'away' | null = null;
    let running = true;
    // Read through a call, so that what an await let happen meanwhile is seen.
    const stateNow = () => state;
    let judging = false;
    const say = (type: RunnerLogEntry['type'], text: string) =>
      log({type, message: `${nameOf(source)}: ${text}`, sourceId: source.id, text});
    const succeed = (text: string | null) => {
      if (state !== 'ok' && text !== null && state !== 'away') say('info', text);
      state = 'ok';
    };
    const fail = async (text: string) => {
      if (state === 'failed' || state === 'away' || judging) return;
      const before = state;
      const host = String(source.gpsHost ?? '');
      judging = true;
      const away = offThisNetwork(host, await localAddresses());
      judging = false;
      // A fix that came meanwhile answers the failure.
      if (!running || stateNow() !== before) return;
      state = away ? 'away' : 'failed';
      if (away) say('info', T.offNetwork(host));
      else say('warning', text);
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
        if (running) void fail(message || T.liveFailed);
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
        await fail(read.error || T.pollFailed);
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
