// The runner's lines in Recent activity: a source of the vessel's devices (a router that provides
// position, a chartplotter's feed) heads its own line; this device, no device of the vessel, is
// named in the watch's log that holds it.

import {beforeEach, expect, it} from 'vitest';

import {collectEvents, summaryDevices} from '../alarms/watch_alarms/alert_summary';
import {WATCH_LOG_NAME} from '../alarms/watch_alarms/texts';
import {localStore} from '../base/storage';
import {DEVICES_KEY} from '../vessel/config_keys';
import {getDevices} from '../vessel/vehicle_manager';
import {ACTIVE_VEHICLE_KEY} from '../vessel/vessel_keys';
import {logSourceLine} from './source_log';

const VID = 'v_boat00001';
const ROUTER = {id: 'ovi_net_9483c4123456', type: 'network_device', name: 'GL-X3000', netVendor: 'glinet'};
const PLOTTER = {id: 'ovi_gps_plot00001', type: 'gps_source', name: 'Chartplotter ⚓', gpsSource: 'nmea'};

beforeEach(() => {
  localStore.setText(ACTIVE_VEHICLE_KEY, VID);
  localStore.setJson(DEVICES_KEY, [ROUTER, PLOTTER]);
});

it.each([
  [ROUTER.id, 'GL-X3000', 'Couldn’t reach 192.168.8.1', 'Couldn’t reach 192.168.8.1'],
  [PLOTTER.id, 'Chartplotter ⚓', 'fix restored', 'fix restored'],
  ['phone_install01', WATCH_LOG_NAME, 'live feed active', 'This device: live feed active'],
])('puts a line about %s under %s', (sourceId, heading, text, shown) => {
  const name = sourceId === 'phone_install01' ? 'This device' : heading;
  logSourceLine({type: 'warning', message: `${name}: ${text}`, sourceId, text}, 1000);
  const events = collectEvents(summaryDevices(getDevices(), VID));
  expect(events.map(({deviceName, message, type}) => ({deviceName, message, type}))).toEqual([
    {deviceName: heading, message: shown, type: 'warning'},
  ]);
});
