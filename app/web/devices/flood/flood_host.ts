// The flood alarm's host, one per app session, whatever screen is shown and whether or not the
// vessel has a valve: it hears every road a flood comes by (the desktop app's receiver, each flood
// sensor's record in the cloud, the status the local-event handling reads, the hub on this
// network, cloud or not) and raises each new
// flood once: the siren latched, a notification, and the line in the sensor's own log at the
// flood's own time. An acknowledgement stops the siren; a sensor reading dry again is logged too.

import {
  type AlarmEngine,
  type AlarmEngineOptions,
  createAlarmEngine,
  type LogType,
} from '../../alarms/engine/alarm_engine';
import {isModeAlarmOn} from '../../alarms/presence/presence_modes';
import {appendEventLog, watchLogId} from '../../alarms/watch_alarms/event_log';
import {emitWindowEvent, onWindowEvent} from '../../base/events';
import {onFeedSnapshot} from '../../cloud/listeners';
import {listenNative} from '../../platform/bridge';
import {getDevices, type VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {
  APP_RECEIVER,
  type Flood,
  floodView,
  isFloodSensor,
  noteFloodRecord,
  noteFloodStatus,
  reportFlood,
  sensorKey,
  subscribeFlood,
} from './flood_alarm';
import {followHubFloods} from './flood_hub';
import {dryLine, FLOOD_LISTEN_FAILED, FLOOD_TITLE, floodBody} from './texts';

export interface FloodAlarmHostOptions {
  clock?: () => number;
  /** The engine's audio and notification, for tests. */
  engine?: Pick<AlarmEngineOptions, 'audio' | 'notify'>;
}

export interface FloodAlarmHostHandle {
  stop(): void;
  readonly engine: AlarmEngine;
}

const valveCount = () => getDevices().filter((d) => d.type === 'linktap_valve' && d.enabled !== false).length;

/** Where a flood's lines go: its sensor's log, else the vessel's only flood sensor's, else the watch log. */
function logIdOf(flood: Flood, vid: string): string {
  if (flood.deviceId) return flood.deviceId;
  const sensors = getDevices().filter(isFloodSensor);
  return sensors.length === 1 ? (sensors[0] as VesselDevice).id : watchLogId(vid);
}

export function startFloodAlarmHost({clock = Date.now, engine: engineOptions}: FloodAlarmHostOptions = {}) {
  // The engine's line goes to the log of the flood it raises, at the flood's own time.
  let logTo: {id: string; ts: number} | null = null;
  const log = (type: LogType, message: string) => {
    const vid = readActiveVehicleId();
    const target = logTo ?? (vid ? {id: watchLogId(vid), ts: clock()} : null);
    if (target) appendEventLog(target.id, {ts: target.ts, type, message});
  };
  const engine = createAlarmEngine({log, defaultCategory: 'flood', ...engineOptions});

  let raised = floodView().raised;
  let shown = new Map(floodView().floods.map((f) => [f.key, f] as const));
  const onChange = () => {
    const view = floodView();
    if (view.acknowledged) engine.setActiveAlarmSound(null);
    const now = new Map(view.floods.map((f) => [f.key, f] as const));
    // A sensor reads dry again: its log says so, which also ends its issue.
    for (const [key, flood] of shown) {
      if (!now.has(key) && key !== APP_RECEIVER && flood.deviceId && view.vid) {
        appendEventLog(flood.deviceId, {ts: clock(), type: 'success', message: dryLine(flood.name)});
        emitWindowEvent('settings_updated');
      }
    }
    shown = now;
    if (view.raised === raised) return;
    raised = view.raised;
    const flood = view.lastRaised;
    if (!flood || view.acknowledged || !view.vid) return;
    const body = floodBody(flood.name, valveCount());
    logTo = {id: logIdOf(flood, view.vid), ts: flood.since};
    try {
      if (isModeAlarmOn('flood')) {
        engine.playSynthesizedAlarm('siren', 'flood');
        engine.triggerAlert(FLOOD_TITLE, body, false, {latch: true});
      } else {
        // The mode keeps it quiet, but what happened is still written down.
        log('danger', `${FLOOD_TITLE}: ${body}`);
      }
    } finally {
      logTo = null;
    }
    emitWindowEvent('settings_updated');
  };
  const stopStore = subscribeFlood(onChange);

  // The desktop app's receiver names no sensor; the sensor's own report, if any, names it after.
  let stopNative: (() => void) | null = null;
  let stopped = false;
  void listenNative('flood-alarm', () =>
    reportFlood({key: APP_RECEIVER, deviceId: null, name: '', since: clock(), road: 'app'}),
  )
    .then((unlisten) => {
      if (stopped) unlisten();
      else stopNative = unlisten;
    })
    .catch((reason: unknown) => console.warn(FLOOD_LISTEN_FAILED, reason));

  // Each flood sensor's record in the cloud, followed while it is a sensor of the active vessel.
  let watched = '';
  let stopRecords: (() => void)[] = [];
  const follow = () => {
    const vid = readActiveVehicleId();
    const sensors = vid ? getDevices().filter(isFloodSensor) : [];
    const fingerprint = `${vid}|${sensors.map((d) => `${d.id}:${sensorKey(d)}:${d.name ?? ''}`).join(',')}`;
    if (fingerprint === watched) return;
    watched = fingerprint;
    for (const stop of stopRecords) stop();
    stopRecords = sensors.map((device) =>
      onFeedSnapshot(
        `vehicles/${vid}/sensorState/${String(device.shellyDeviceId).trim()}`,
        (snapshot) => noteFloodRecord(device, snapshot.data(), clock()),
        () => {},
      ),
    );
  };
  follow();
  const stopSettings = onWindowEvent('settings_updated', follow);
  const stopStatus = onWindowEvent('shelly_status', (detail) => {
    const wanted = String(detail?.deviceId ?? '').toLowerCase();
    const device = getDevices().find((d) => isFloodSensor(d) && sensorKey(d) === wanted);
    if (device) noteFloodStatus(device, detail.status, clock());
  });

  const stopHub = followHubFloods();

  return {
    engine,
    stop() {
      stopped = true;
      stopHub();
      stopNative?.();
      stopStore();
      stopSettings();
      stopStatus();
      for (const stop of stopRecords) stop();
      engine.dispose();
    },
  } satisfies FloodAlarmHostHandle;
}
