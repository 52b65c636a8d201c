// One LinkTap valve's card on the fresh-water page: its live status, flow, run progress, flow
// timeline, event log and usage statistics, the run controls, and the alarms it watches for. A
// flood, raised on every screen by the flood alarm, closes the valve whichever section of the
// systems view is showing, and the card says where that close stands until the valve confirms it.

import {useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore} from 'react';
import {createPortal} from 'react-dom';
import {useAlarmEngine} from '../../alarms/engine/use_alarm_engine';
import {emitWindowEvent} from '../../base/events';
import {APP_VERSION} from '../../base/identity';
import {useStoredText} from '../../base/use_stored';
import {useWindowEvent} from '../../base/use_window_event';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {cloudSession} from '../../cloud/session';
import {useLinkTapFeed} from '../../hub/linktap_feed';
import {roleLacks} from '../../vessel/role_limits';
import {can, canOnActive, MY_ROLE_KEY} from '../../vessel/roles';
import {formatTime} from '../../vessel/time';
import {useStanding} from '../../vessel/use_standing';
import {getDevices, type VesselDevice} from '../../vessel/vehicle_manager';
import {isDemoVessel, readActiveVehicleId} from '../../vessel/vessel_keys';
import {floodView} from '../flood/flood_alarm';
import {closeLine, floodLine} from '../flood/texts';
import {closeValve, openValve, type RoadDeps, vesselHasHub} from './command_road';
import {ReopenStep} from './ReopenStep';
import {ValveRunControl} from './run_control';
import {NO_LIMIT_LITRES, readNormalRunProfile, type Unit, unitOf, unitWords, valveKeyOf, volumeIn} from './run_profile';
import {
  HOLD_CANCELLED,
  HOLD_EXPIRED,
  HOLD_FAILED,
  HOLD_SUPERSEDED,
  HOLD_WAITING,
  holdCountdown,
  hubSilentSince,
  NO_HUB_CARD,
  START_NEEDS_HUB,
} from './texts';
import {UsageStatsDialog} from './UsageStatsDialog';
import {useFloodClose} from './use_flood_close';
import {useValveHold} from './use_valve_hold';
import {useValveLiveState} from './use_valve_live_state';
import {useValveServerState} from './use_valve_server_state';
import {ValveRunButtons} from './ValveRunButtons';
import {deviceOfflineThresholdMs, useValveAlarms} from './valve_alarms';
import {memberNotifies, pollIntervalSecs, pollingSwitches, refreshLine, startPollingSwitches} from './valve_controls';
import {drawFlowChart, groupLogByDay} from './valve_display';
import {useValveHistory} from './valve_history';
import {FAULT_KEYS, readHubValve, waterUsedToday} from './valve_state';

const FAULT_BANNER = {
  broken: '🚨 PIPE BREAK ALARM: Critical rupture flagged by flow sensor.',
  leak: '⚠️ LEAK ALERT: Small trickle flow detected without schedule.',
  clog: 'Clog',
  cutoff: 'Cutoff',
} as const;

const LOG_COLOURS = {info: '#64748b', success: '#0b7a4c', warning: '#b45309', danger: '#dc2626'} as const;

const oneDecimal = (n: number) => n.toFixed(1);
const hasEnrolledAgent = () => getDevices().some((d) => d.enabled !== false && d.netAgentEnrolled === true);

export interface ValveCardProps {
  device: VesselDevice;
  cloud?: CloudCallOptions;
  /** The clock the alarms and displays read. */
  now?: () => number;
}

export function ValveCard({device, cloud = {}, now = Date.now}: ValveCardProps) {
  const dev = valveKeyOf(device);
  const unit: Unit = unitOf(useStoredText('lt_unit'));
  const words = unitWords(unit);
  const role = useStoredText(MY_ROLE_KEY);
  const standing = useStanding();
  // A role that may not operate the valve is offered no start or stop, and told why.
  const controlRefusal = can(standing, 'control_devices') ? null : roleLacks(standing, 'control_devices');
  // The run control and the switches live as long as the valve's card: a new copy of the device record (any
  // change of the vessel's device list) or of the unit must not forget a command on its way.
  const current = useRef({device, unit});
  current.current = {device, unit};

  const signedIn = cloudSession().uid() !== null;
  const [switches, setSwitches] = useState(() => startPollingSwitches(device));
  useWindowEvent('settings_updated', () => setSwitches(pollingSwitches(current.current.device)));
  const intervalSecs = pollIntervalSecs(switches.local);
  const [manualRefreshAt, setManualRefreshAt] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const {usageHistory, setUsageHistory, logs, addLog} = useValveHistory(dev, cloud);
  const engine = useAlarmEngine(addLog, 'flood');
  const serverState = useValveServerState(device);
  const vid = readActiveVehicleId();

  const hold = useValveHold({
    vid,
    devId: dev,
    recover:
      canOnActive('control_devices') && (vesselHasHub() || hasEnrolledAgent()) && vid !== '' && !isDemoVessel(vid),
    log: addLog,
    onRecoveredDelivered: () => setManualRefreshAt(Date.now()),
    cloud,
  });
  const roadDeps = useRef<RoadDeps>({log: addLog, follow: hold.track, cloud});
  roadDeps.current = {log: addLog, follow: hold.track, cloud};

  const control = useMemo(
    () =>
      new ValveRunControl({
        dev,
        log: (type, message) => roadDeps.current.log(type, message),
        open: (params, byUser) => openValve(dev, params, byUser, roadDeps.current),
        close: (reason) => closeValve(dev, reason, roadDeps.current),
        mayControl: () => canOnActive('control_devices'),
        profile: () => readNormalRunProfile(current.current.device, current.current.unit),
        unit: () => current.current.unit,
        floodActive: () => floodView().floods.length > 0,
        wetNow: () => {
          const {floods} = floodView();
          return floods.length > 0 ? floods.map((f) => floodLine(f.name, f.since)).join(' ') : null;
        },
        refresh: () => setManualRefreshAt(Date.now()),
        showError: setError,
      }),
    [dev],
  );
  useEffect(() => () => control.dispose(), [control]);
  const run = useSyncExternalStore(control.subscribe, () => control.state);

  const live = useValveLiveState({
    enabled: device.enabled !== false,
    devId: dev,
    localPolling: switches.local,
    cloudPolling: switches.cloud,
    intervalSecs,
    manualRefreshAt,
    serverState,
    signedIn,
    runControl: control,
    setUsageHistory: (update) => setUsageHistory(update),
    cloud,
  });

  useValveAlarms({
    isWatering: live.isWatering,
    lastUpdated: live.lastUpdated,
    battery: live.battery,
    notifyLowBattery: memberNotifies('battery'),
    notifyWatering: memberNotifies('water'),
    isRfLinked: live.isRfLinked,
    rfDownSince: live.rfDownSince,
    triggerAlert: (...args) => engine?.triggerAlert(...args),
    now,
  });
  const {flooding, close: floodClose} = useFloodClose(dev, String(device.name ?? '') || 'LinkTap Valve', control, run);

  // "LOCAL" only while the hub answers for this valve within its freshness limit.
  const lan = useLinkTapFeed();
  const localAnswering = switches.local && lan.answering && readHubValve(lan.valves, dev) !== null;
  const cloudOn = switches.cloud && signedIn;
  const statusText =
    live.connectionStatus !== 'connected'
      ? 'DISCONNECTED'
      : cloudOn && localAnswering
        ? 'CLOUD & LOCAL CONNECTED'
        : cloudOn
          ? 'CLOUD CONNECTED'
          : localAnswering
            ? 'LOCAL CONNECTED'
            : 'CONNECTED';
  const hubSilent = switches.local && !lan.answering && lan.heardAt !== null ? hubSilentSince(lan.heardAt) : null;
  // A vessel with no hub: the card says why it reads nothing and why nothing starts.
  const noHub = !vesselHasHub() && !isDemoVessel(vid);
  useEffect(() => {
    emitWindowEvent('connection_state_change', {status: live.connectionStatus, error: live.error});
  }, [live.connectionStatus, live.error]);

  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    if (canvas.current) drawFlowChart(canvas.current, live.flowHistory, unit);
  }, [live.flowHistory, unit]);

  const [showStats, setShowStats] = useState(false);
  const nowMs = now();
  const acknowledgeShown = engine?.activeAlarmSound != null && engine.alarmRepeatInterval !== 'once';
  const acknowledge = useCallback(() => engine?.setActiveAlarmSound(null), [engine]);
  const threshold = deviceOfflineThresholdMs();
  const lastReport = live.lastUpdated === null ? '' : ` (last report ${formatTime(live.lastUpdated)})`;
  const shownVolume = volumeIn(live.volume, unit);
  const today = waterUsedToday(serverState, nowMs);
  const adopted = live.hub?.prov === 'adopted' || (live.isWatering === true && !run.appStarted);
  const startedRecently = run.startedAt !== null;
  const totalSecs = startedRecently ? run.targetSecs : run.targetSecs || live.hub?.dur_s || 0;
  const remaining = startedRecently
    ? Math.max(0, run.targetSecs - Math.round((nowMs - (run.startedAt ?? nowMs)) / 1000))
    : live.remainDuration;
  const speedShown = live.speed === null ? null : volumeIn(live.speed, unit);

  return (
    <article className="glass-card" aria-label={String(device.name ?? 'LinkTap Valve')}>
      {acknowledgeShown
        ? createPortal(
            <button type="button" className="fixed-top-banner" onClick={acknowledge}>
              🚨 ALARM ACTIVE - CLICK ANYWHERE TO ACKNOWLEDGE & MUTE 🚨
            </button>,
            document.body,
          )
        : null}
      <header>
        <h3>{String(device.name ?? '') || 'LinkTap Valve'}</h3>
        <span
          className="status-chip"
          style={{color: live.battery !== null && live.battery < 15 ? '#dc2626' : undefined}}
        >
          {live.battery !== null && live.battery > 0 ? `🔋 ${live.battery}%` : '—'}
        </span>
        {live.isRfLinked !== null ? (
          <span className="status-chip">
            {live.isRfLinked
              ? live.signal !== null && live.signal > 0
                ? `LINK OK (${live.signal}%)`
                : 'LINK OK'
              : 'GATEWAY OFFLINE'}
          </span>
        ) : null}
        <span className="status-chip">{statusText}</span>
      </header>
      {noHub ? (
        <p role="status" className="valve-hub-silent">
          {`⚠️ ${NO_HUB_CARD}`}
        </p>
      ) : hubSilent ? (
        <p role="status" className="valve-hub-silent">
          {`⚠️ ${hubSilent}`}
        </p>
      ) : null}
      {flooding ? (
        <p role="alert" className="valve-flood-note">
          {`🌊 Flood — ${closeLine(String(device.name ?? '') || 'LinkTap Valve', floodClose ?? {state: 'asked', detail: '', attempts: 0, nextTryAt: null})}`}
        </p>
      ) : null}
      {FAULT_KEYS.some((k) => live.faults[k] === true) ? (
        <div role="alert">
          <strong>CRITICAL WATER ANOMALY</strong>
          {FAULT_KEYS.filter((k) => live.faults[k] === true).map((k) => (
            <p key={k}>{FAULT_BANNER[k]}</p>
          ))}
        </div>
      ) : null}
      <section aria-label="Real-Time Flow Analysis">
        <h4>Real-Time Flow Analysis</h4>
        <p>
          {refreshLine(intervalSecs, switches.local)}
          {' • Last update: '}
          {live.lastUpdated === null ? 'Never' : formatTime(live.lastUpdated)}
        </p>
        {serverState?.at ? (
          <p>
            {'☁️ Server-observed: '}
            {serverState.isWatering !== undefined ? `${serverState.isWatering ? 'OPEN' : 'CLOSED'} · ` : ''}
            {serverState.isWatering && serverState.flow !== undefined ? `${oneDecimal(serverState.flow)} L/min · ` : ''}
            {serverState.battery !== undefined ? `🔋 ${serverState.battery}% · ` : ''}
            {today !== null ? `Water used today ${oneDecimal(volumeIn(today, unit))} ${words.volume} · ` : ''}
            {formatTime(serverState.at)}
          </p>
        ) : null}
        {role === 'monitor' ? <p>🔒 Monitor-only access — you can view status but not operate this device.</p> : null}
      </section>
      <section aria-label="VALVE STATUS">
        <h4>VALVE STATUS</h4>
        <p>
          {live.lastUpdated !== null && nowMs - live.lastUpdated > threshold
            ? `⚠ Not connected${lastReport}`
            : live.isRfLinked === false
              ? `⚠ UNKNOWN — GATEWAY OFFLINE${lastReport}`
              : live.isWatering === true
                ? 'OPEN (WATERING)'
                : live.isWatering === false
                  ? 'CLOSED (SECURE)'
                  : 'Waiting for its first report…'}
        </p>
        <dl className="valve-figures">
          <dt>Current Speed</dt>
          <dd>{speedShown === null ? '—' : `${oneDecimal(speedShown)} ${words.perMinute}`}</dd>
          <dt>Volume Consumed</dt>
          <dd>
            {live.isWatering === null || (live.isWatering && live.volumeSource === 'none')
              ? '—'
              : `${live.volumeSource === 'estimated' ? '~' : ''}${oneDecimal(shownVolume)} ${
                  live.volumeSource === 'estimated' ? `${words.volume} (estimated)` : words.volume
                }`}
          </dd>
        </dl>
        <p>
          {live.isWatering === true
            ? `${oneDecimal(live.remainDuration / 60)} mins remaining`
            : live.isWatering === false
              ? 'Waiting for flow...'
              : 'Waiting for its first report…'}
        </p>
      </section>
      {live.isWatering === true ? (
        <section aria-label="Active Run Progress">
          <h4>Active Run Progress{adopted ? ' (Started Externally)' : ''}</h4>
          <p>
            {'Time Remaining '}
            {remaining > 0
              ? `${Math.floor(remaining / 3600)}h ${Math.floor((remaining % 3600) / 60)}m`
              : 'Unknown / Infinite'}
          </p>
          {totalSecs > 0 ? (
            <progress max={100} value={Math.max(0, Math.min(100, 100 - (remaining / totalSecs) * 100))} />
          ) : null}
          <p>
            {`Volume Consumed ${oneDecimal(shownVolume)}`}
            {run.targetLitres > 0 && run.targetLitres < NO_LIMIT_LITRES
              ? ` / ${oneDecimal(volumeIn(run.targetLitres, unit))} ${words.volume} Limit`
              : ''}
          </p>
        </section>
      ) : null}
      {run.reopen ? (
        <ReopenStep
          valve={String(device.name ?? '') || 'LinkTap Valve'}
          wet={run.reopen.wet}
          onOpen={() => void control.confirmReopen()}
          onKeep={() => control.cancelReopen()}
        />
      ) : null}
      <ValveRunButtons
        device={device}
        dev={dev}
        unit={unit}
        control={control}
        run={run}
        live={live}
        startBlocked={controlRefusal ?? (noHub ? START_NEEDS_HUB : null)}
        mayNotControl={controlRefusal !== null}
      />
      {hold.display ? (
        <div role="status">
          {hold.display.kind === 'waiting' ? (
            <>
              {`⏳ ${HOLD_WAITING} `}
              <HoldCountdown until={hold.display.until} now={now} />
              <button type="button" disabled={hold.display.cancelling} onClick={() => void hold.cancel()}>
                Cancel
              </button>
            </>
          ) : (
            <>
              {hold.display.kind === 'expired' || hold.display.kind === 'failed' ? '🚨 ' : ''}
              {
                {
                  expired: HOLD_EXPIRED,
                  failed: HOLD_FAILED,
                  cancelled: HOLD_CANCELLED,
                  superseded: HOLD_SUPERSEDED,
                }[hold.display.kind]
              }
              <button type="button" onClick={hold.dismiss}>
                Dismiss
              </button>
            </>
          )}
        </div>
      ) : null}
      <section aria-label="Flow Timeline Logs">
        <h4>Flow Timeline Logs</h4>
        <canvas ref={canvas} width={600} height={160} />
      </section>
      <section aria-label="Event Sentry Log">
        <h4>Event Sentry Log</h4>
        {groupLogByDay(logs, nowMs).map((group) => (
          <div key={`${group.key}-${group.entries[0]?.log.ts}`}>
            <h5>{group.label}</h5>
            {group.entries.map(({log, time}) => (
              <p key={`${log.ts}-${log.type}-${log.message}`} style={{color: LOG_COLOURS[log.type]}}>
                {`[${time}] ${log.message}`}
              </p>
            ))}
          </div>
        ))}
      </section>
      <button type="button" className="btn-secondary" onClick={() => setShowStats(true)}>
        📊 View Usage Statistics
      </button>
      {showStats ? <UsageStatsDialog history={usageHistory} unit={unit} onClose={() => setShowStats(false)} /> : null}
      {(error ?? live.error) ? (
        <div role="alert" className="valve-toast">
          {error ?? live.error}
          <button type="button" onClick={() => setError(null)}>
            Dismiss
          </button>
        </div>
      ) : null}
      <small>{APP_VERSION}</small>
    </article>
  );
}

function HoldCountdown({until, now}: {until: number; now: () => number}) {
  const [, tick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => {
      if (!document.hidden) tick((n) => n + 1);
    }, 1000);
    return () => clearInterval(timer);
  }, []);
  return <span>{holdCountdown(until - now())}</span>;
}
