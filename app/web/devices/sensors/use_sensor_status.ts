// A Shelly sensor's live status, from whichever road answers: the cloud's per-sensor record, a
// direct read over the LAN (which also re-wires its hooks), the status the local-event handling
// just read, or the Shelly cloud when the user gave its server and key. A flood sensor reads wet
// while the hub holds its flood.

import {useCallback, useEffect, useRef, useState} from 'react';

import {asRecord, isRecord, type JsonRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import {useWindowEvent} from '../../base/use_window_event';
import {useVisibleInterval} from '../../base/visible_interval';
import {onFeedSnapshot} from '../../cloud/listeners';
import {isNativeBuild} from '../../platform/build_flags';
import {nativeFetch} from '../../platform/lan_fetch';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {noteFloodStatus} from '../flood/flood_alarm';
import {useFloodView} from '../flood/use_flood';
import {cachedDevicePassword} from '../secrets/vessel_secrets';
import {rewireAfterLocalRead} from '../shelly/local_events';
import {bindRpc} from '../shelly/shelly_rpc';
import {floodAlarm, sensorStatusFromRecord} from './sensor_metric';

export type StatusSource = 'local' | 'cloud';

export interface SensorStatus {
  data: JsonRecord | null;
  source: StatusSource | null;
  at: number | null;
}

export const SHELLY_SERVER_KEY = 'sh_server';
export const SHELLY_AUTH_KEY = 'sh_auth_key';
const CLOUD_RECORD_QUIET_MS = 20000;

// A bare host name: labels of letters, digits and inner hyphens; no scheme, port, path or user.
const BARE_HOST = /^(?=.{1,253}$)[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+$/i;

/**
 * The Shelly cloud's status URL; null unless the server setting is a bare host name, so that the
 * key is never sent to a place a crafted setting points at.
 */
export function shellyCloudStatusUrl(server: string, deviceId: string, key: string): string | null {
  const host = server.trim();
  if (!BARE_HOST.test(host) || !deviceId || !key) return null;
  return `https://${host.toLowerCase()}/device/status?id=${encodeURIComponent(deviceId)}&auth_key=${encodeURIComponent(key)}`;
}

async function readShellyCloud(deviceId: string): Promise<JsonRecord | null> {
  const url = shellyCloudStatusUrl(
    localStore.text(SHELLY_SERVER_KEY) ?? '',
    deviceId,
    localStore.text(SHELLY_AUTH_KEY) ?? '',
  );
  if (!url) return null;
  try {
    const body = asRecord(JSON.parse(await (await nativeFetch(url)).text()));
    const status = asRecord(body.data).device_status;
    return body.isok === true && isRecord(status) ? status : null;
  } catch {
    return null;
  }
}

export interface DirectRead {
  data: JsonRecord;
  source: StatusSource;
  at: number;
}

/** One direct read: over the LAN at `host` when the build can, else the Shelly cloud. */
export async function readSensorDirect(
  device: VesselDevice,
  host: string,
  now = Date.now(),
): Promise<DirectRead | null> {
  const id = typeof device.shellyDeviceId === 'string' ? device.shellyDeviceId : '';
  if (isNativeBuild && host) {
    // Only this vessel's password: a cache of another vessel is never sent to its devices.
    const rpc = bindRpc(host, cachedDevicePassword(readActiveVehicleId()));
    try {
      const status = await rpc('Shelly.GetStatus', {});
      if (isRecord(status) && !('error' in status)) {
        void rewireAfterLocalRead(device, rpc).catch(() => null);
        return {data: status, source: 'local', at: now};
      }
    } catch {
      // Try the Shelly cloud instead.
    }
  }
  const cloud = await readShellyCloud(id);
  return cloud ? {data: cloud, source: 'cloud', at: now} : null;
}

export function useSensorStatus(
  device: VesselDevice,
  intervalMs = 12000,
  now: () => number = Date.now,
): SensorStatus & {readNow: () => Promise<boolean>; readFailed: boolean} {
  const [status, setStatus] = useState<SensorStatus>({data: null, source: null, at: null});
  const [readFailed, setReadFailed] = useState(false);
  const lastLocal = useRef(0);
  const shellyId = typeof device.shellyDeviceId === 'string' ? device.shellyDeviceId : '';
  const live = device.enabled !== false && shellyId !== '';
  const host = typeof device.localIp === 'string' ? device.localIp.trim() : '';
  const role = device.role;
  const deviceRef = useRef(device);
  deviceRef.current = device;
  // The clock may be a new function each render; reads follow the device, not the clock.
  const clock = useRef(now);
  clock.current = now;

  const readNow = useCallback(async () => {
    if (!live) return false;
    const read = await readSensorDirect(deviceRef.current, host, clock.current());
    setReadFailed(read === null);
    if (!read) return false;
    if (read.source === 'local') lastLocal.current = read.at;
    setStatus(read);
    // A flood sensor read wet raises the flood alarm as any other road does.
    noteFloodStatus(deviceRef.current, read.data, read.at);
    return true;
  }, [live, host]);

  useEffect(() => {
    if (!live) return;
    const vid = readActiveVehicleId();
    if (!vid) return;
    return onFeedSnapshot(
      `vehicles/${vid}/sensorState/${shellyId}`,
      (snapshot) => {
        if (clock.current() - lastLocal.current < CLOUD_RECORD_QUIET_MS) return;
        const record = snapshot.data();
        const data = sensorStatusFromRecord(role, record);
        if (Object.keys(data).length === 0) return;
        const at = typeof record?.at === 'number' && record.at > 0 ? record.at : null;
        setStatus({data, source: 'cloud', at});
      },
      () => {},
    );
  }, [live, shellyId, role]);

  // Battery devices are read once (and on request); an interval of 0 reads once too. The repeated
  // read only feeds what is on screen: it pauses while the page is hidden.
  const repeats = live && device.batteryPowered !== true && intervalMs > 0;
  useEffect(() => {
    if (live && !repeats) void readNow();
  }, [live, repeats, readNow]);
  const readAgain = useCallback(() => void readNow(), [readNow]);
  useVisibleInterval(repeats ? readAgain : null, intervalMs);

  useWindowEvent('shelly_status', (detail) => {
    if (!live || detail.deviceId !== shellyId || !isRecord(detail.status)) return;
    lastLocal.current = clock.current();
    setStatus({data: detail.status, source: 'local', at: clock.current()});
  });

  // A flood the hub holds stands until the hub's all-clear, whatever a read says meanwhile.
  const flood = useFloodView();
  const key = shellyId.trim().toLowerCase();
  const held = role === 'Flood Sensor' && flood.floods.some((f) => f.key === key && f.roads.includes('hub'));
  if (held && floodAlarm(status.data ?? {}) !== true) {
    const data = status.data ?? {};
    const wet = {...data, 'flood:0': {...asRecord(data['flood:0']), alarm: true}};
    return {...status, data: wet, readNow, readFailed};
  }
  return {...status, readNow, readFailed};
}
