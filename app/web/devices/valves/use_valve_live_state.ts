// One valve page's live state: the cloud record while the LAN is not read, else the hub's answers
// to the page's one standing request (hub/linktap_feed.ts), with the run control's supervision
// first in each, the usage added to the hour; while the hub is silent, the cloud's record, else
// that the hub is silent and since when.

import {useEffect, useRef, useState} from 'react';

import type {HubCallOptions} from '../../hub/hub_client';
import {useLinkTapFeed} from '../../hub/linktap_feed';
import {isNativeBuild} from '../../platform/build_flags';
import type {ValveRunControl} from './run_control';
import {connectFailed, HUB_READ_FAILED, hubNotAnswering, hubNotWatching, POLLING_FAILED} from './texts';
import type {UsageHistory} from './valve_history';
import {
  addUsage,
  type Faults,
  type HubValveReading,
  readHubValve,
  readHubValveReading,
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
  const previousVolume = useRef<number | null>(null);
  const feed = useLinkTapFeed();

  const {serverState, localPolling, signedIn} = inputs;
  useEffect(() => {
    if (localPolling || !signedIn || !serverState?.at) return;
    if (serverState.isWatering !== undefined) latest.current.runControl?.confirm(serverState.isWatering);
    setState((previous) => fromServer(previous, serverState));
  }, [serverState, localPolling, signedIn]);

  const {enabled, devId, cloudPolling, manualRefreshAt} = inputs;
  // Neither road, or the cloud's alone without a member signed in: nothing to read.
  useEffect(() => {
    if (enabled && (localPolling || (cloudPolling && signedIn))) return;
    const error = enabled && cloudPolling && !localPolling ? connectFailed(isNativeBuild, POLLING_FAILED) : null;
    setState((previous) => ({...previous, connectionStatus: 'disconnected', error}));
  }, [enabled, localPolling, cloudPolling, signedIn]);

  // The hub's answers on this network, as the page's one standing request to it hears them.
  // biome-ignore lint/correctness/useExhaustiveDependencies: a manual refresh applies the newest again
  useEffect(() => {
    if (!enabled || !localPolling) return;
    const current = latest.current;
    const entry = feed.answering ? readHubValve(feed.valves, devId) : null;
    if (!entry) {
      if (feed.answering || feed.failure !== null) console.warn(HUB_READ_FAILED);
      // The cloud's record stands while the hub is silent (or does not watch this valve).
      if (current.signedIn && current.serverState?.at) {
        setState((previous) => fromServer(previous, current.serverState));
        return;
      }
      // A hub heard before and silent now: the card says since when, once.
      const error = feed.answering
        ? hubNotWatching(devId)
        : feed.heardAt === null && feed.failure !== null
          ? hubNotAnswering(feed.failure)
          : null;
      if (error !== null || feed.heardAt !== null)
        setState((previous) => ({...previous, connectionStatus: 'disconnected', error}));
      return;
    }
    const hub = readHubValveReading(entry);
    const now = feed.heardAt ?? Date.now();
    const proceed = current.runControl?.onHubReading(hub) ?? true;
    if (!proceed) {
      setState((previous) => ({
        ...previous,
        isRfLinked: hub.rf,
        signal: hub.signal,
        battery: hub.battery,
        connectionStatus: 'connected',
        lastUpdated: now,
        hub,
        error: null,
      }));
      return;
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
  }, [feed, enabled, localPolling, devId, manualRefreshAt]);

  return state;
}
