// One valve page's live state: the cloud record while the LAN is not read, else the hub's long
// poll of its valves, with the run control's supervision first in each step, the usage added to the
// hour, and the polling paused while the page is hidden.

import {useEffect, useRef, useState} from 'react';

import {messageOf} from '../../base/errors';
import {asRecord, type JsonRecord} from '../../base/json';
import {onFeedSnapshot} from '../../cloud/listeners';
import type {HubCallOptions} from '../../hub/hub_client';
import {hubValveState} from '../../hub/valve_commands';
import {isNativeBuild} from '../../platform/build_flags';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import type {ValveRunControl} from './run_control';
import {connectFailed, HUB_NOT_WATCHING, HUB_READ_FAILED, POLLING_FAILED} from './texts';
import type {UsageHistory} from './valve_history';
import {
  addUsage,
  type Faults,
  type HubValveReading,
  mergeServerState,
  readHubValve,
  readHubValveReading,
  sensorStateRecordId,
  serverFaults,
  type Tri,
  usageDelta,
  type ValveServerState,
} from './valve_state';

export interface ValveLiveState {
  isRfLinked: Tri;
  rfDownSince: number | undefined;
  faults: Faults;
  signal: number | null;
  battery: number | null;
  isWatering: Tri;
  speed: number | null;
  remainDuration: number;
  connectionStatus: 'disconnected' | 'connected';
  lastUpdated: number | null;
  volume: number;
  volumeSource: 'measured' | 'estimated' | 'none';
  flowHistory: {ts: number; speed: number}[];
  /** The hub's last reading, for the run display. */
  hub: HubValveReading | null;
  error: string | null;
}

export const INITIAL_LIVE_STATE: ValveLiveState = {
  isRfLinked: null,
  rfDownSince: undefined,
  faults: {broken: null, leak: null, clog: null, cutoff: null},
  signal: null,
  battery: null,
  isWatering: null,
  speed: null,
  remainDuration: 0,
  connectionStatus: 'disconnected',
  lastUpdated: null,
  volume: 0,
  volumeSource: 'none',
  flowHistory: [],
  hub: null,
  error: null,
};

const FLOW_SAMPLES = 20;
const AFTER_HUB_MS = 500;

/** The merged cloud record of one valve of the active vessel. */
export function useValveServerState(device: {id: string; linktapDeviceId?: unknown}): ValveServerState | null {
  const [state, setState] = useState<ValveServerState | null>(null);
  const linktap = typeof device.linktapDeviceId === 'string' ? device.linktapDeviceId : undefined;
  const recordId = sensorStateRecordId(linktap, device.id);
  useEffect(() => {
    const vid = readActiveVehicleId();
    setState(null);
    if (!vid) return;
    return onFeedSnapshot(`vehicles/${vid}/sensorState/${recordId}`, (snapshot) => {
      setState((previous) => mergeServerState(previous, snapshot.data()));
    });
  }, [recordId]);
  return state;
}

export interface LiveStateInputs {
  enabled: boolean;
  devId: string;
  localPolling: boolean;
  cloudPolling: boolean;
  intervalSecs: number;
  manualRefreshAt: number;
  serverState: ValveServerState | null;
  signedIn: boolean;
  runControl: ValveRunControl | null;
  setUsageHistory: (update: (previous: UsageHistory) => UsageHistory) => void;
  cloud?: HubCallOptions;
}

function fromServer(previous: ValveLiveState, server: ValveServerState | null): ValveLiveState {
  if (!server?.at || server.at <= 0) return previous;
  const watering: Tri = server.isWatering ?? null;
  const estimated = watering === true && server.cycleLitres !== undefined;
  return {
    ...previous,
    isRfLinked: server.rfLinked ?? null,
    rfDownSince: server.rfDownSince,
    faults: serverFaults(server),
    battery: server.battery ?? null,
    signal: server.signal ?? null,
    isWatering: watering,
    speed: watering === true ? (server.flow ?? 0) : watering === false ? 0 : null,
    volume: estimated ? (server.cycleLitres ?? 0) : previous.volume,
    volumeSource: estimated ? 'estimated' : 'none',
    lastUpdated: server.at,
    connectionStatus: 'connected',
    error: null,
  };
}

export function useValveLiveState(inputs: LiveStateInputs): ValveLiveState {
  const [state, setState] = useState<ValveLiveState>(INITIAL_LIVE_STATE);
  const latest = useRef(inputs);
  latest.current = inputs;
  const lastStepAt = useRef(0);
  const previousVolume = useRef<number | null>(null);
  const rev = useRef<number | undefined>(undefined);

  const {serverState, localPolling, signedIn} = inputs;
  useEffect(() => {
    if (localPolling || !signedIn || !serverState?.at) return;
    if (serverState.isWatering !== undefined) latest.current.runControl?.confirm(serverState.isWatering);
    setState((previous) => fromServer(previous, serverState));
  }, [serverState, localPolling, signedIn]);

  const {enabled, devId, cloudPolling, intervalSecs, manualRefreshAt} = inputs;
  useEffect(() => {
    if (!enabled || (!localPolling && !cloudPolling)) {
      setState((previous) => ({...previous, connectionStatus: 'disconnected'}));
      return;
    }
    setState((previous) => ({...previous, connectionStatus: 'disconnected'}));
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let running = false;
    const intervalMs = intervalSecs * 1000;

    const schedule = (ms: number) => {
      clearTimeout(timer);
      timer = setTimeout(() => void run(), ms);
    };

    const step = async (): Promise<boolean> => {
      const current = latest.current;
      let reading: HubValveReading | null = null;
      let hubAnswered = false;
      if (localPolling) {
        try {
          const body = asRecord(
            await hubValveState(
              {...(rev.current === undefined ? {} : {since: rev.current}), waitSecs: 60},
              current.cloud ?? {},
            ),
          );
          if (typeof body.rev === 'number') rev.current = body.rev;
          hubAnswered = true;
          const entry: JsonRecord | null = readHubValve(body.valves, devId);
          if (!entry) throw new Error(HUB_NOT_WATCHING);
          reading = readHubValveReading(entry);
        } catch {
          hubAnswered = false;
          console.warn(HUB_READ_FAILED);
        }
      }
      if (!live) return hubAnswered;
      if (!reading && current.signedIn) {
        setState((previous) => fromServer(previous, latest.current.serverState));
        return hubAnswered;
      }
      if (!reading) throw new Error(POLLING_FAILED);
      const hub = reading;
      const now = Date.now();
      const proceed = current.runControl?.onHubReading(hub) ?? true;
      if (!proceed) {
        setState((previous) => ({
          ...previous,
          isRfLinked: hub.rf,
          signal: hub.signal,
          battery: hub.battery,
          hub,
        }));
        return hubAnswered;
      }
      const delta = usageDelta(previousVolume.current, hub.vol_l);
      previousVolume.current = hub.vol_l;
      if (delta > 0) current.setUsageHistory((history) => addUsage(history, now, delta));
      const server = current.serverState;
      setState((previous) => {
        const estimated = !hub.meters && hub.watering && server?.cycleLitres !== undefined;
        return {
          ...previous,
          isRfLinked: hub.rf,
          faults: {broken: hub.broken, leak: hub.leak, clog: hub.clog, cutoff: hub.cutoff},
          signal: hub.signal,
          battery: hub.battery,
          isWatering: hub.watering,
          speed: hub.watering ? hub.flow_lpm : 0,
          volume: hub.meters ? hub.vol_l : estimated ? (server?.cycleLitres ?? 0) : 0,
          volumeSource: hub.meters ? 'measured' : estimated ? 'estimated' : 'none',
          remainDuration: current.runControl?.remainingSecs(hub.remain_s) ?? hub.remain_s,
          connectionStatus: 'connected',
          lastUpdated: now,
          flowHistory: [...previous.flowHistory, {ts: now, speed: hub.flow_lpm}].slice(-FLOW_SAMPLES),
          hub,
          error: null,
        };
      });
      return hubAnswered;
    };

    const run = async () => {
      if (!live || running || document.hidden) return;
      running = true;
      lastStepAt.current = Date.now();
      let hubAnswered = false;
      try {
        hubAnswered = await step();
      } catch (failure) {
        if (live) {
          const error = connectFailed(isNativeBuild, messageOf(failure, String(failure)));
          setState((previous) => ({...previous, connectionStatus: 'disconnected', error}));
        }
      } finally {
        running = false;
      }
      if (live && !document.hidden) schedule(hubAnswered ? AFTER_HUB_MS : intervalMs);
    };

    const sinceLast = Date.now() - lastStepAt.current;
    const refreshAsked = Date.now() - manualRefreshAt < 1000;
    if (lastStepAt.current === 0 || sinceLast >= intervalMs - 1000 || refreshAsked) void run();
    else schedule(intervalMs);

    const visibility = () => {
      clearTimeout(timer);
      if (!document.hidden) void run();
    };
    document.addEventListener('visibilitychange', visibility);
    return () => {
      live = false;
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', visibility);
    };
  }, [enabled, devId, localPolling, cloudPolling, intervalSecs, manualRefreshAt]);

  return state;
}
