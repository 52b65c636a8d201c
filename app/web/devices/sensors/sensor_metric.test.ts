// Sensor readings as metrics against the vessel's thresholds, the cloud record's reading, and
// the Wi-Fi signal grades.

import {describe, expect, it} from 'vitest';

import {
  readThresholds,
  type SensorSettings,
  sensorMetric,
  sensorStatusFromRecord,
  signalAdvice,
  signalQuality,
  wifiSignal,
} from './sensor_metric';

const SETTINGS: SensorSettings = {thresholds: readThresholds(() => null), tempUnit: '', unitSystem: 'imperial'};
const battery = (v: number) => sensorMetric({role: 'Low Power Sensor'}, {'voltmeter:100': {voltage: v}}, SETTINGS);

describe('the house battery', () => {
  it.each<[number, string, string, string]>([
    [11.8, '11.80', 'CRITICAL', 'crit'],
    [12.2, '12.20', 'LOW', 'warn'],
    [12.21, '12.21', 'NORMAL', 'ok'],
    [13.6, '13.60', 'CHARGING', 'ok'],
    [15.0, '15.00', 'OVER', 'crit'],
  ])('%s V reads %s %s', (v, primary, badge, level) => {
    expect(battery(v)).toMatchObject({primary, unit: 'V', secondary: 'House battery', badge: {t: badge}, level});
  });

  it('reads a stored threshold of 0 or not a number as the default', () => {
    const stored: Record<string, string> = {lt_batt_low_v: '0', lt_batt_crit_v: 'abc', lt_batt_over_v: '14.5'};
    const thresholds = readThresholds((key) => stored[key] ?? null);
    expect([thresholds.lt_batt_low_v, thresholds.lt_batt_crit_v, thresholds.lt_batt_over_v]).toEqual([
      12.2, 11.8, 14.5,
    ]);
  });

  it('takes the external voltage first, and an analogue input by the full scale', () => {
    const status = {'voltmeter:100': {voltage: 1.2, xvoltage: 12.9}};
    expect(sensorMetric({role: 'Low Power Sensor'}, status, SETTINGS).primary).toBe('12.90');
    expect(sensorMetric({role: 'Low Power Sensor'}, {'input:2': {percent: 42}}, SETTINGS).primary).toBe('12.60');
    expect(sensorMetric({role: 'Low Power Sensor'}, {}, SETTINGS)).toMatchObject({
      primary: '—',
      secondary: 'House battery',
      level: 'none',
    });
  });
});

describe('the other roles', () => {
  it.each<[string, Record<string, unknown>, unknown, Record<string, unknown>]>([
    [
      'shore power low',
      {role: 'High Power Sensor'},
      {'pm1:0': {voltage: 113.96}},
      {primary: '114.0', badge: {t: 'LOW', c: '#8a5300'}, level: 'warn'},
    ],
    [
      'shore power critically high',
      {role: 'High Power Sensor'},
      {'em:0': {a_voltage: 133}},
      {badge: {t: 'CRIT HIGH', c: '#b3271b'}, level: 'crit'},
    ],
    [
      'flood detected',
      {role: 'Flood Sensor'},
      {'flood:0': {alarm: true}, 'devicepower:0': {battery: {percent: 81}}},
      {primary: 'Wet', secondary: 'Sensor battery 81%', badge: {t: 'FLOOD', c: '#b3271b'}, value: 1, level: 'crit'},
    ],
    [
      'flood dry, battery unknown',
      {role: 'Flood Sensor'},
      {flood: {alarm: false}},
      {primary: 'Dry', secondary: 'Bilge / hull', badge: {t: 'DRY', c: '#2c6e8f'}, level: 'ok'},
    ],
    [
      'flood without a state',
      {role: 'Flood Sensor'},
      {bat: {value: 12}},
      {primary: '—', secondary: 'Sensor battery 12%', level: 'none'},
    ],
    [
      'a switch on channel 1',
      {role: 'Switch', switchChannel: 1},
      {'switch:1': {output: true, apower: 8.26}},
      {primary: 'On', secondary: '8.3 W', badge: {t: 'ON', c: '#0b7a4c'}},
    ],
    [
      'a switch off, whole watts',
      {role: 'Switch'},
      {'switch:0': {output: false, apower: 12.6}},
      {primary: 'Off', secondary: '13 W', badge: {t: 'OFF', c: '#59716c'}},
    ],
    [
      'climate in °F by default',
      {role: 'Environmental Sensor'},
      {'temperature:0': {tC: 20}, 'humidity:0': {rh: 55.4}},
      {primary: '68.0', unit: '°F', secondary: 'Humidity 55%', badge: null, level: 'ok'},
    ],
    [
      'climate near freezing in the device’s °C',
      {role: 'Environmental Sensor', tempUnit: 'c'},
      {tmp: {tC: 0.5}},
      {primary: '0.5', unit: '°C', badge: {t: 'FREEZE RISK', c: '#b3271b'}, level: 'crit'},
    ],
    ['an unknown role', {role: 'Dimmer'}, {'pm1:0': {voltage: 120}}, {primary: '—', level: 'none'}],
  ])('%s', (_name, device, status, expected) => {
    expect(sensorMetric(device, status, SETTINGS)).toMatchObject(expected);
  });
});

describe('the cloud record', () => {
  it.each<[string, string, boolean]>([
    ['flood.alarm inactive', 'Dry', false],
    ['flood.alarm on', 'Wet', true],
    ['FLOOD.ALARM_OFF', 'Dry', false],
  ])('a flood event "%s" reads %s', (event, primary, alarm) => {
    const status = sensorStatusFromRecord('Flood Sensor', {event, batt: '77'});
    expect(status['flood:0']).toEqual({alarm});
    expect(sensorMetric({role: 'Flood Sensor'}, status, SETTINGS)).toMatchObject({
      primary,
      secondary: 'Sensor battery 77%',
    });
  });

  it('reads voltages by role, and a switch from its event or output with its watts', () => {
    expect(sensorStatusFromRecord('High Power Sensor', {v: '121.5'})).toEqual({'pm1:0': {voltage: 121.5}});
    expect(sensorStatusFromRecord('Low Power Sensor', {v: '12.7', vraw: 1.3})).toEqual({
      'voltmeter:100': {id: 100, voltage: 1.3, xvoltage: 12.7},
    });
    expect(sensorStatusFromRecord('Switch', {event: 'Switch.On', w: '40'})).toEqual({
      'switch:0': {output: true, apower: 40},
    });
    expect(sensorStatusFromRecord('Switch', {out: 'true'})).toEqual({'switch:0': {output: true}});
    expect(sensorStatusFromRecord('Switch', {out: '0', event: 'switch.on'})).toEqual({'switch:0': {output: false}});
    expect(sensorStatusFromRecord('Environmental Sensor', {tC: '', rh: 'x'})).toEqual({});
  });
});

describe('the Wi-Fi signal', () => {
  it('shows no signal for an RSSI of 0 or −130', () => {
    expect(wifiSignal({wifi: {rssi: 0}})).toBeNull();
    expect(wifiSignal({wifi_sta: {rssi: -130}})).toBeNull();
    expect(wifiSignal({wifi_sta: {rssi: -61}})).toBe(-61);
  });

  it('grades mains devices and sleepy sensors apart', () => {
    expect(signalQuality(-68, {sleepy: false})).toBe('marginal');
    expect(signalQuality(-68, {sleepy: true})).toBe('marginal');
    expect(signalQuality(-71, {sleepy: true})).toBe('poor');
    expect(signalQuality(-60, {sleepy: true})).toBe('marginal');
    expect(signalQuality(-66, {sleepy: false})).toBe('good');
    expect(signalQuality(-76, {sleepy: false})).toBe('poor');
    expect(signalAdvice('poor', false)).toBe(
      'The device retries through a marginal link, but reports will be slow or intermittent. Move the router/gateway closer or into the open, add a 2.4 GHz antenna, or put an AP/repeater between them.',
    );
  });
});
