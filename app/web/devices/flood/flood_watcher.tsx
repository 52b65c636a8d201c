// The Alerts screen's watcher of a flood sensor: while the flood alarm holds a flood of this sensor,
// its item says so ("now"), whatever the sensor's log says yet; it withdraws the item when the
// sensor reads dry again or goes.

import {useEffect} from 'react';

import type {LiveItemReport, LiveItemWatcher} from '../../alarms/screens/live_items';
import {asList, parseJson} from '../../base/json';
import {useStored, useStoredText} from '../../base/use_stored';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {isFloodSensor, sensorKey} from './flood_alarm';
import {floodItem} from './flood_items';
import {useFloodView} from './use_flood';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);

function FloodSensorWatcher({device, report}: {device: VesselDevice; report: LiveItemReport}) {
  const view = useFloodView();
  const devices = useStored(DEVICES_KEY, parseDevices);
  const vid = useStoredText(ACTIVE_VEHICLE_KEY) ?? '';
  const flood = view.vid !== vid ? undefined : view.floods.find((f) => f.key === sensorKey(device));
  const item = flood ? floodItem(flood, view, devices) : null;
  const message = item?.message ?? null;
  const name = item?.deviceName ?? '';
  useEffect(() => {
    report(device.id, message === null ? null : {deviceId: device.id, deviceName: name, message});
  }, [device.id, message, name, report]);
  useEffect(() => () => report(device.id, null), [device.id, report]);
  return null;
}

export const FLOOD_WATCHER: LiveItemWatcher = {name: 'flood', accepts: isFloodSensor, Watcher: FloodSensorWatcher};
