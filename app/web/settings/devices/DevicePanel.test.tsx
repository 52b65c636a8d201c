// A device's panel in the Devices tab against a Shelly Gen2 on the virtual LAN: its local address
// with the test, the reporting box with "Set up alerts", Bluetooth, firmware, a valve's Normal Run
// profile with its readings source and usage history, the temperature display and the voltage calibration.

import {act, fireEvent, render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {config} from '../../base/config';
import {cacheDevicePassword, WEBHOOK_SECRET_KEY, WEBHOOK_SECRET_VID_KEY} from '../../devices/secrets/vessel_secrets';
import {resetSensorReportTarget} from '../../devices/shelly/report_target';
import {provideSensorHub} from '../../devices/shelly/sensor_hub';
import {FakeHub} from '../../testing/fake_hub';
import {type FakeShell, installFakeShell, removeFakeShell} from '../../testing/fake_shell';
import {FakeShelly, type FakeShellyOptions} from '../../testing/fake_shelly';
import {getDevices} from '../../vessel/vehicle_manager';
import {SettingsScreen} from '../SettingsScreen';
import {AGENT_REPORTS, NOTHING_WIRED, offsetToApply} from './panel_actions';

const PASSWORD = 'deck-pw-1';
let shell: FakeShell;

beforeEach(() => {
  localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
  localStorage.setItem('lt_active_vehicle_id', 'v_1');
  // A member who may change the devices' settings, unless a test says otherwise.
  localStorage.setItem('lt_my_role', 'coowner');
  cacheDevicePassword('v_1', PASSWORD);
  localStorage.setItem(WEBHOOK_SECRET_KEY, 'hook-secret');
  localStorage.setItem(WEBHOOK_SECRET_VID_KEY, 'v_1');
  shell = installFakeShell();
});
afterEach(removeFakeShell);

/** A locked Shelly on the LAN at `ip`, opened by the vessel's device password. */
function shellyAt(ip: string, options: Partial<FakeShellyOptions> = {}) {
  const fake = new FakeShelly({
    id: 'shellyplus1-a1',
    model: 'SNSW-001X16EU',
    app: 'Plus1',
    password: PASSWORD,
    ...options,
  });
  shell.lan.add(ip, fake.device);
  return fake;
}

async function openPanel(device: Record<string, unknown>, props: Record<string, unknown> = {}) {
  localStorage.setItem('lt_devices', JSON.stringify([device]));
  const user = userEvent.setup();
  render(<SettingsScreen user={null} tab="devices" fetchLatest={async () => null} {...props} />);
  await user.click(screen.getByRole('button', {name: `Device Settings ${String(device.name)}`}));
  return user;
}

const stored = (): Record<string, unknown> => getDevices()[0] ?? {};
const statusText = async (region: string) =>
  (await within(screen.getByRole('region', {name: region})).findByRole('status')).textContent;

const fan = {
  id: 'sh_fan',
  type: 'shelly_sensor',
  role: 'Switch',
  name: 'Fan',
  shellyDeviceId: 'shellyplus1-a1',
  webhookCloudBase: 'https://cloud.example',
};

describe('the local address', () => {
  it('is a draft: trimmed as typed, saved with Enter, and typed back to the record it is clean', async () => {
    const user = await openPanel(fan);
    const test = screen.getByRole('button', {name: 'Test'}) as HTMLButtonElement;
    expect(test.disabled).toBe(true);
    const field = screen.getByPlaceholderText('e.g. 192.168.1.50');
    await user.type(field, '1{Backspace}');
    expect(screen.queryByText('Unsaved changes')).toBeNull();
    await user.type(field, ' 10.77.0.60 ');
    expect((field as HTMLInputElement).value).toBe('10.77.0.60');
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    expect(test.disabled).toBe(true);
    await user.type(field, '{Enter}');
    expect(stored().localIp).toBe('10.77.0.60');
    expect(screen.getByText('✓ Saved')).toBeTruthy();
    expect((screen.getByRole('button', {name: 'Test'}) as HTMLButtonElement).disabled).toBe(false);

    await user.type(field, '1');
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    await user.type(field, '{Backspace}');
    expect(screen.queryByText('Unsaved changes')).toBeNull();
    expect((screen.getByRole('button', {name: 'Save'}) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each<[string, Partial<FakeShellyOptions>, string]>([
    ['by its model', {}, '✓ Reachable — SNSW-001X16EU'],
    ['by its app when it has no model', {model: ''}, '✓ Reachable — Plus1'],
    ['as unreachable when it does not answer', {asleep: true}, '✗ Couldn’t reach 10.77.0.60 — no answer in 8 seconds.'],
    [
      'with the device’s refusal of a wrong password',
      {password: 'other'},
      '✗ Shelly auth failed (wrong device password?)',
    ],
  ])('is tested with the device password and names the device %s', async (_, options, line) => {
    const fake = shellyAt('10.77.0.60', options);
    const user = await openPanel({...fan, localIp: '10.77.0.60'});
    await user.click(screen.getByRole('button', {name: 'Test'}));
    expect(await statusText('Device identity')).toBe(line);
    if (!options.asleep && !options.password) expect(fake.calls.at(-1)).toMatchObject({authenticated: true});
  });
});

describe('a quick change', () => {
  it.each([
    ['the enable switch', 'Device Enabled', 'enabled', false],
    ['the battery switch', "🔋 Battery-powered (don't poll — alerts via push)", 'batteryPowered', true],
  ])('%s is stored at once and marked saved for 1.8 s', async (_, name, field, value) => {
    await openPanel(fan);
    vi.useFakeTimers();
    try {
      fireEvent.click(screen.getByRole('checkbox', {name}));
      expect(stored()[field]).toBe(value);
      expect(screen.getByText('✓ Saved')).toBeTruthy();
      act(() => vi.advanceTimersByTime(1799));
      expect(screen.getByText('✓ Saved')).toBeTruthy();
      act(() => vi.advanceTimersByTime(1));
      expect(screen.queryByText('✓ Saved')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the reporting box', () => {
  it('asks to set up a flood sensor that was never verified, and wires it where it wakes', async () => {
    const fake = shellyAt('10.77.0.77', {id: 'shellyflood-b2', model: 'SNSN-0013A', app: 'Flood'});
    const user = await openPanel({
      id: 'sh_flood',
      type: 'shelly_sensor',
      role: 'Flood Sensor',
      name: 'Bilge',
      shellyDeviceId: 'shellyflood-b2',
    });
    const box = screen.getByRole('region', {name: 'Reporting'});
    expect(within(box).getByText('⚠️ Alerts not verified')).toBeTruthy();
    expect(within(box).getByText(/has never been able to check where it reports/)).toBeTruthy();
    await user.click(within(box).getByRole('button', {name: 'Set up alerts for this sensor'}));
    await waitFor(() => expect(stored().webhookCloudBase).toBe(config.cloudApiBase.replace(/\/+$/, '')));
    expect(stored().localIp).toBe('10.77.0.77');
    expect(fake.hooks.map((hook) => hook.event)).toEqual(['flood.alarm', 'flood.alarm_off']);
    expect(fake.hooks[0]?.urls[0]).toContain('k=hook-secret');
    // Verified: the box has gone, its result stays.
    expect(screen.queryByRole('region', {name: 'Reporting'})).toBeNull();
    expect(screen.getByText('✓ Verified on the sensor: it will report to the hub and to the cloud.')).toBeTruthy();
  });

  it.each([
    [
      'its report hooks, and says where they go',
      ['temperature.change'],
      'No hub on this vessel — sensors report straight to the cloud.',
    ],
    ['nothing, and does not call it verified', [], NOTHING_WIRED],
  ])('gives a sleeping sensor without alarm hooks %s', async (_, hookTypes, line) => {
    const fake = shellyAt('10.77.0.78', {id: 'shellyhtg3-e5', app: 'HTG3', hookTypes});
    const user = await openPanel({
      id: 'sh_ht',
      type: 'shelly_sensor',
      role: 'Environmental Sensor',
      name: 'Cabin',
      shellyDeviceId: 'shellyhtg3-e5',
    });
    const box = screen.getByRole('region', {name: 'Reporting'});
    expect(within(box).getByText('Reporting not verified')).toBeTruthy();
    await user.click(within(box).getByRole('button', {name: 'Set up alerts for this sensor'}));
    const wired = hookTypes.length > 0;
    expect(await screen.findByText(`${wired ? '✓' : '✗'} ${line}`)).toBeTruthy();
    expect(fake.hooks.map((hook) => hook.event)).toEqual(hookTypes);
    expect(stored().webhookCloudBase !== undefined).toBe(wired);
  });

  it('records where a sensor reports when a router agent owns its reporting, and leaves its hooks alone', async () => {
    resetSensorReportTarget();
    const hub = new FakeHub({vid: 'v_1'});
    const stopHub = provideSensorHub({
      hubHost: () => '10.77.0.20',
      hubPort: () => 8722,
      probe: async () => hub.status(),
      locate: async () => null,
      configure: async (body) => {
        if (typeof body.shellySecret === 'string') hub.shellySecret = body.shellySecret;
        return hub.status();
      },
    });
    try {
      const agent = 'http://10.77.0.1/cgi-bin/report?event=temperature.change';
      const fake = shellyAt('10.77.0.79', {
        id: 'shellyhtg3-e6',
        app: 'HTG3',
        hookTypes: ['temperature.change'],
        hooks: [{event: 'temperature.change', cid: 0, enable: true, name: 'agent', urls: [agent]}],
      });
      const sensor = {
        id: 'sh_ht2',
        type: 'shelly_sensor',
        role: 'Environmental Sensor',
        name: 'Saloon',
        shellyDeviceId: 'shellyhtg3-e6',
        localIp: '10.77.0.79',
      };
      localStorage.setItem(
        'lt_devices',
        JSON.stringify([sensor, {id: 'hub_1', type: 'network_device', hubRole: true}]),
      );
      const user = userEvent.setup();
      render(<SettingsScreen user={null} tab="devices" fetchLatest={async () => null} />);
      await user.click(screen.getByRole('button', {name: 'Device Settings Saloon'}));
      const box = screen.getByRole('region', {name: 'Reporting'});
      await user.click(within(box).getByRole('button', {name: 'Set up alerts for this sensor'}));
      expect(await screen.findByText(`✓ ${AGENT_REPORTS}`)).toBeTruthy();
      expect(fake.hooks.map((hook) => hook.urls)).toEqual([[agent]]);
      expect(stored().webhookCloudBase).toBe(config.cloudApiBase.replace(/\/+$/, ''));
    } finally {
      stopHub();
      resetSensorReportTarget();
    }
  });

  it('is plain for a sensor that is not alarm-critical, and absent once the app wrote its hooks', async () => {
    await openPanel({...fan, webhookCloudBase: undefined, shellyDeviceId: undefined});
    const box = screen.getByRole('region', {name: 'Reporting'});
    expect(within(box).getByText('Reporting not verified')).toBeTruthy();
    expect(within(box).getByText('This sensor has no reporting destination set up yet.')).toBeTruthy();
    expect(within(box).queryByRole('button')).toBeNull();
  });
});

describe('Bluetooth', () => {
  it('is switched off on a device that stays awake', async () => {
    const fake = shellyAt('10.77.0.60');
    const user = await openPanel({...fan, localIp: '10.77.0.60'});
    await user.click(screen.getByRole('button', {name: '📵 Turn Bluetooth off'}));
    expect(await screen.findByText('✓ Bluetooth switched off — it stays off until a factory reset.')).toBeTruthy();
    expect(fake.bleEnabled).toBe(false);
  });

  it('is not offered on a sensor that sleeps', async () => {
    await openPanel({...fan, role: 'Flood Sensor', name: 'Bilge', localIp: '10.77.0.60'});
    expect(screen.queryByRole('button', {name: '📵 Turn Bluetooth off'})).toBeNull();
  });
});

describe('firmware', () => {
  it('checks, stores what it found, and starts the update', async () => {
    const fake = shellyAt('10.77.0.60', {ver: '1.4.4', stableVersion: '1.5.0'});
    const user = await openPanel({...fan, localIp: '10.77.0.60'});
    const block = screen.getByRole('region', {name: 'Firmware'});
    expect(within(block).getByText('Version unknown — check below.')).toBeTruthy();
    await user.click(within(block).getByRole('button', {name: 'Check for Update'}));
    expect(await within(block).findByText('Update available: v1.5.0')).toBeTruthy();
    expect(stored()).toMatchObject({fwVersion: '1.4.4', fwUpdateVersion: '1.5.0'});
    expect(within(block).getByText(/^Current: v1\.4\.4/).textContent).toBe('Current: v1.4.4  •  ⬆️ v1.5.0 available');
    await user.click(within(block).getByRole('button', {name: '⬆️ Update Firmware to v1.5.0'}));
    expect(
      await within(block).findByText('Update started — re-check in a couple minutes once it reboots.'),
    ).toBeTruthy();
    expect(fake.updateStarted).toBe(true);
  });

  it('forgets an offered update once the device is up to date', async () => {
    shellyAt('10.77.0.60', {ver: '1.5.0', stableVersion: '1.5.0'});
    const user = await openPanel({...fan, localIp: '10.77.0.60', fwVersion: '1.4.4', fwUpdateVersion: '1.5.0'});
    await user.click(screen.getByRole('button', {name: 'Check for Update'}));
    expect(await screen.findByText('Up to date.')).toBeTruthy();
    expect(stored().fwVersion).toBe('1.5.0');
    expect('fwUpdateVersion' in stored()).toBe(false);
  });

  it.each([
    ['a device without a local host', {shellyDeviceId: 'sensor-9'}, 'No local address for this device.'],
    [
      'a battery device that sleeps',
      {localIp: '10.77.0.61', batteryPowered: true},
      "Couldn't reach the device — wake it (press its button) and retry.",
    ],
    ['a powered device that does not answer', {localIp: '10.77.0.61'}, "Couldn't reach the device."],
  ])('says why the check failed on %s and keeps the record', async (_, fields, line) => {
    const user = await openPanel({...fan, ...fields});
    const before = stored();
    await user.click(screen.getByRole('button', {name: 'Check for Update'}));
    expect(await screen.findByText(line)).toBeTruthy();
    expect(stored()).toEqual(before);
  });

  it('runs one device call at a time', async () => {
    const fake = shellyAt('10.77.0.99');
    let release = () => {};
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    shell.lan.add('10.77.0.60', async (request) => {
      await gate;
      return fake.device(request);
    });
    const user = await openPanel({...fan, localIp: '10.77.0.60'});
    await user.click(screen.getByRole('button', {name: 'Check for Update'}));
    expect(await screen.findByText('Checking…')).toBeTruthy();
    expect(screen.getByRole('button', {name: '…'})).toBeTruthy();
    for (const name of ['📵 Turn Bluetooth off', 'Test', '…'])
      expect((screen.getByRole('button', {name}) as HTMLButtonElement).disabled).toBe(true);
    release();
    expect(await screen.findByText('Up to date.')).toBeTruthy();
    expect((screen.getByRole('button', {name: '📵 Turn Bluetooth off'}) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("a valve's readings source and usage history", () => {
  const valves = [
    {id: 'lt_1', type: 'linktap_valve', name: 'Main valve', linktapDeviceId: 'LT9'},
    {id: 'lt_2', type: 'linktap_valve', name: 'Deck wash', linktapDeviceId: 'LT8'},
  ];
  it.each([
    ['the owner', 'monitor', '1', true],
    ['a co-owner', 'coowner', '', true],
    ['an admin', 'admin', '', true],
    ['a member with control', 'control', '', false],
  ])('%s %s the usage-history reset', async (_who, role, owner, shown) => {
    localStorage.setItem('lt_my_role', role);
    localStorage.setItem('lt_is_owner', owner);
    localStorage.setItem('lt_devices', JSON.stringify(valves));
    const user = userEvent.setup();
    render(<SettingsScreen user={null} tab="devices" fetchLatest={async () => null} />);
    await user.click(screen.getByRole('button', {name: 'Device Settings Main valve'}));
    const source = screen.getByRole('region', {name: 'Where readings come from'});
    expect(within(source).getByText(/shared by every LinkTap valve on this vessel/)).toBeTruthy();
    expect(screen.queryByRole('button', {name: 'Reset usage history…'}) !== null).toBe(shown);
  });
});

describe("a valve's Normal Run profile", () => {
  const valve = {id: 'lt_1', type: 'linktap_valve', name: 'Main valve', linktapDeviceId: 'LT9'};

  it('copies local values into a record that lacks them when the panel opens', async () => {
    localStorage.setItem('lt_norm_hrs_LT9', '5');
    localStorage.setItem('lt_norm_vol_LT9', '40');
    await openPanel(valve);
    expect(stored()).toMatchObject({normalRunHours: 5, normalRunMinutes: 0, normalRunVolumeL: 151});
  });

  it('clamps the duration, disables it while daily, and saves each change at once', async () => {
    const user = await openPanel({...valve, normalRunHours: 2, normalRunMinutes: 0, normalRunDaily: false});
    const hours = screen.getByRole('spinbutton', {name: 'hrs'});
    await user.clear(hours);
    await user.type(hours, '30');
    expect(stored().normalRunHours).toBe(23);
    await user.click(screen.getByRole('checkbox', {name: 'Daily (run once per day)'}));
    expect(stored().normalRunDaily).toBe(true);
    expect((hours as HTMLInputElement).disabled).toBe(true);
    await user.click(screen.getByRole('checkbox', {name: 'Auto-restart profile automatically when time expires'}));
    expect(stored().normalRunAutoRestart).toBe(true);
  });

  it('applies a volume of 0.5 as 1, and keeps Apply off for the current volume', async () => {
    const user = await openPanel({...valve, normalRunVolumeL: 38});
    const field = screen.getByRole('spinbutton', {name: 'Volume Limit (Gallons)'});
    const apply = () => screen.getByRole('button', {name: 'Apply'}) as HTMLButtonElement;
    expect((field as HTMLInputElement).value).toBe('10');
    expect(apply().disabled).toBe(true);
    await user.clear(field);
    await user.type(field, '10');
    expect(apply().disabled).toBe(true);
    expect(screen.queryByText('Not saved yet — press Apply.')).toBeNull();
    await user.clear(field);
    await user.type(field, '0.5');
    expect(screen.getByText('Not saved yet — press Apply.')).toBeTruthy();
    await user.type(field, '{Enter}');
    expect(stored().normalRunVolumeL).toBe(4);
    expect((field as HTMLInputElement).value).toBe('1');
    expect(apply().disabled).toBe(true);
  });
});

describe('the temperature display', () => {
  const sensor = {
    id: 'sh_ht',
    type: 'shelly_sensor',
    role: 'Environmental Sensor',
    name: 'Cabin',
    shellyDeviceId: 'shellyhtg3-c3',
    localIp: '10.77.0.62',
    webhookCloudBase: 'https://cloud.example',
  };

  it('stores the choice and pushes it onto the device', async () => {
    const fake = shellyAt('10.77.0.62', {id: 'shellyhtg3-c3'});
    const user = await openPanel(sensor);
    const choice = screen.getByRole('combobox', {name: 'Temperature display'});
    await user.selectOptions(choice, 'Celsius (°C)');
    expect(stored().tempUnit).toBe('c');
    expect(screen.getByText('✓ Saved')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: "📟 Sync °C/°F to the device's own display"}));
    expect(await screen.findByText('✓ Device display set to °C')).toBeTruthy();
    expect(fake.displayUnit).toBe('C');
    await user.selectOptions(choice, 'App preference (Settings → Vessel)');
    expect('tempUnit' in stored()).toBe(false);
  });

  it.each([
    ['the vessel’s unit', {lt_temp_unit: 'c'}, '✓ Device display set to °C'],
    ['°C for a metric vessel', {lt_unit: 'metric'}, '✓ Device display set to °C'],
    ['°F otherwise', {}, '✓ Device display set to °F'],
  ])('without its own unit sends %s', async (_, keys, line) => {
    for (const [key, value] of Object.entries(keys)) localStorage.setItem(key, value);
    shellyAt('10.77.0.62', {id: 'shellyhtg3-c3'});
    const user = await openPanel(sensor);
    await user.click(screen.getByRole('button', {name: "📟 Sync °C/°F to the device's own display"}));
    expect(await screen.findByText(line)).toBeTruthy();
  });

  it('asks to wake a sensor that did not answer', async () => {
    shellyAt('10.77.0.62', {id: 'shellyhtg3-c3', asleep: true});
    const user = await openPanel(sensor);
    await user.click(screen.getByRole('button', {name: "📟 Sync °C/°F to the device's own display"}));
    expect(
      await screen.findByText(
        '✗ Couldn’t reach 10.77.0.62 — no answer in 8 seconds. — wake the sensor (button press) and retry',
      ),
    ).toBeTruthy();
  });
});

describe('the voltage calibration', () => {
  const uni = {
    id: 'sh_uni',
    type: 'shelly_sensor',
    role: 'Low Power Sensor',
    name: 'House bank',
    shellyDeviceId: 'shellyplusuni-d4',
    localIp: '10.77.0.63',
    webhookCloudBase: 'https://cloud.example',
  };
  const withMeter = {sys: {}, 'voltmeter:100': {id: 100, voltage: 12.3, xvoltage: 12.62}};

  it('reads the meter, writes an offset, and clears it', async () => {
    const fake = shellyAt('10.77.0.63', {id: 'shellyplusuni-d4', app: 'PlusUni', status: withMeter});
    const user = await openPanel(uni);
    await user.click(screen.getByRole('button', {name: '🔄 Read now'}));
    expect(await screen.findByText(': raw 12.30 V → 12.62 V')).toBeTruthy();
    await user.type(screen.getByLabelText('Offset'), '0.32');
    await user.click(screen.getByRole('button', {name: 'Apply'}));
    expect(
      await screen.findByText('✓ Offset +0.32 V written to the device (local + cloud now corrected).'),
    ).toBeTruthy();
    expect(fake.voltmeterConfig).toEqual({id: 100, config: {xvoltage: {expr: 'x + (0.32)', unit: 'V'}}});
    expect(stored().voltCalOffset).toBe(0.32);
    await user.click(screen.getByRole('button', {name: 'Clear'}));
    expect(await screen.findByText('✓ Offset cleared on the device — showing raw reading.')).toBeTruthy();
    expect(fake.voltmeterConfig).toEqual({id: 100, config: {xvoltage: {expr: null, unit: null}}});
    expect('voltCalOffset' in stored()).toBe(false);
    expect((screen.getByLabelText('Offset') as HTMLInputElement).value).toBe('0');
  });

  it('says the voltmeter is missing on reading and on applying', async () => {
    shellyAt('10.77.0.63', {id: 'shellyplusuni-d4', app: 'PlusUni'});
    const user = await openPanel({...uni, voltCalOffset: -0.15});
    expect((screen.getByLabelText('Offset') as HTMLInputElement).value).toBe('-0.15');
    await user.click(screen.getByRole('button', {name: '🔄 Read now'}));
    expect(await screen.findByText(': no voltmeter — enable it first')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Apply'}));
    expect(await screen.findByText('✗ No voltmeter component — click “Enable voltmeter” first.')).toBeTruthy();
    expect(stored().voltCalOffset).toBe(-0.15);
  });

  it.each([
    ['the given value over the field', '0.5', 0.1, 0, 0],
    ['the field as a decimal', '-0.15', undefined, undefined, -0.15],
    ['a decimal comma', '0,32', undefined, undefined, 0.32],
    ['the stored offset for an empty field', ' ', 0.4, undefined, 0.4],
    ['0 for an empty field without one', '', undefined, undefined, 0],
    ['nothing for text that is not a number', '12V', undefined, undefined, Number.NaN],
  ])('an Apply takes %s', (_, field, storedOffset, given, offset) => {
    expect(offsetToApply(field, storedOffset, given)).toBe(offset);
  });
});

describe("the hub's card", () => {
  it('ends with what the screen puts there', async () => {
    await openPanel(
      {id: 'hub_1', type: 'network_device', name: 'Saloon hub', hubRole: true},
      {hubCardEnd: (hub: {id: string}) => <p>{`activity of ${hub.id}`}</p>},
    );
    expect(screen.getByText('activity of hub_1')).toBeTruthy();
  });
});
