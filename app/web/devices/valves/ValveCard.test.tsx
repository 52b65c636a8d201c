// The valve card on the LAN test bed: a hub on the virtual LAN with its valve long poll, a fake
// LinkTap gateway, the fake cloud and a feed store for the cloud record. What the card shows from
// each road, the usage it adds, the flood reaction, the refused roles and the tank fill's fields.

import {act, cleanup, fireEvent, render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {FeedStore} from '../../cloud/feed/feed_store';
import type {ServerFrame} from '../../cloud/feed/frames';
import {setListenerFeed} from '../../cloud/listeners';
import {provideCloudSession} from '../../cloud/session';
import {installAudioRecorder} from '../../testing/audio_recorder';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {FakeHub} from '../../testing/fake_hub';
import {FakeLinkTapGateway} from '../../testing/fake_linktap_gateway';
import {installFakeShell} from '../../testing/fake_shell';
import {renderWithFloodAlarm} from '../../testing/flood_bed';
import {formatTime} from '../../vessel/time';
import {SensorCard} from '../sensors/SensorCard';
import {FreshWaterPage} from './FreshWaterPage';
import {ValveCard} from './ValveCard';
import {ValveTile} from './ValveTile';

const VID = 'v_boat00001';
const GATEWAY = '192.168.1.50';
let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let hub: FakeHub;
let gateway: FakeLinkTapGateway;
let opts: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};
let endSession: () => void;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
  localStorage.setItem('lt_active_vehicle_id', VID);
  localStorage.setItem(`lt_hub_key_${VID}`, 'k-ann');
  localStorage.setItem('lt_my_role', 'control');
  shell = installFakeShell();
  shell.lan.selfAddresses = [];
  hub = new FakeHub({vid: VID, token: 'dtok'});
  hub.keys.set('k-ann', 'control');
  hub.capabilities.push('linktap');
  shell.lan.add('127.0.0.1:8722', hub.device);
  gateway = new FakeLinkTapGateway('GW1', [{id: 'D1', name: 'Galley', watering: true}]);
  shell.lan.add(GATEWAY, gateway.device);
  opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
  endSession = provideCloudSession({uid: () => 'ann', idToken: async () => 'token-ann'});
});
afterEach(() => {
  cleanup();
  endSession();
  setListenerFeed(null);
});

const LOCAL_VALVE = {id: 'ovi_lt_abc123def', type: 'linktap_valve', name: 'Galley', linktapDeviceId: 'D1'};

function onBoat() {
  localStorage.setItem('lt_gateway_ip', GATEWAY);
  localStorage.setItem('lt_gateway_id', 'GW1');
  localStorage.setItem('lt_devices', JSON.stringify([{id: 'hub_fake0001', hubRole: true}, LOCAL_VALVE]));
  hub.valves = [
    {devId: 'D1', watering: '1', rf: '1', vol_l: '10', flow_lpm: '6', meters: '1', remain_s: '600', cap_l: '40'},
  ];
}

describe('the cloud record', () => {
  it('shows the server-observed state in imperial units', async () => {
    const store = new FeedStore({subscribe: () => {}, unsubscribe: () => {}});
    setListenerFeed({store, retry: () => {}});
    localStorage.setItem('lt_is_cloud_polling', 'true');
    const at = Date.now();
    const today = new Date(at).toISOString().slice(0, 10);
    const device = {id: 'ovi_lt_cloud0001', type: 'linktap_valve', name: 'Deck'};
    render(<ValveCard device={device} cloud={opts} />);
    act(() => {
      store.apply({
        t: 'snapshot',
        topic: `vessel:${VID}`,
        epoch: 'e1',
        seq: 1,
        docs: [
          {
            path: `vehicles/${VID}/sensorState/ovi_lt_cloud0001`,
            data: {at, watering: '1', flow: '7.5', battery: '80', rf: '1', day: today, day_vol_l: '10'},
          },
        ],
        parts: 1,
        part: 1,
        partial: [],
      } as ServerFrame);
      store.apply({t: 'topic_ready', topic: `vessel:${VID}`, epoch: 'e1', seq: 1});
    });
    expect(await screen.findByText('OPEN (WATERING)')).toBeTruthy();
    expect(screen.getByText('2.0 Gal/min')).toBeTruthy();
    expect(
      screen.getByText(/^☁️ Server-observed: OPEN · 7\.5 L\/min · 🔋 80% · Water used today 2\.6 Gallons · /),
    ).toBeTruthy();
    expect(screen.getByText('CLOUD CONNECTED')).toBeTruthy();
  });
});

describe('on the boat’s network', () => {
  it('reads the hub’s long poll and adds only what the cycle grew by to the hour', async () => {
    onBoat();
    render(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
    expect(await screen.findByText('OPEN (WATERING)')).toBeTruthy();
    expect(screen.getByText('CLOUD & LOCAL CONNECTED')).toBeTruthy();
    expect(screen.getByText(/^Data refreshed every 5s \(local\)/)).toBeTruthy();
    // The first reading is the baseline: the 10 litres of the cycle so far are not counted again.
    const usage = () => Object.values(JSON.parse(localStorage.getItem('lt_usage_history_D1') ?? '{}'));
    expect(usage()).toEqual([]);
    act(() => hub.setValve('D1', {vol_l: '14'}));
    await waitFor(() => expect(usage()).toEqual([4]));
    expect(hub.requests.filter((r) => r.path.startsWith('/api/hub/linktap/state')).length).toBeGreaterThan(1);
  });

  it('turns its polling switches on again when it starts, after they were turned off', async () => {
    onBoat();
    localStorage.setItem('lt_is_local_polling', 'false');
    localStorage.setItem('lt_is_cloud_polling', 'false');
    render(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
    expect(await screen.findByText('OPEN (WATERING)')).toBeTruthy();
    expect(screen.getByText('CLOUD & LOCAL CONNECTED')).toBeTruthy();
    expect(localStorage.getItem('lt_is_local_polling')).toBe('true');
    expect(localStorage.getItem('lt_is_cloud_polling')).toBe('true');
  });

  it('a flood shows the overlay and closes the valve at the hub, says so once the valve confirms, and goes once acknowledged', async () => {
    onBoat();
    renderWithFloodAlarm(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
    await screen.findByText('OPEN (WATERING)');
    await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(1));
    act(() => shell.emit('flood-alarm', null));
    const overlay = await screen.findByRole('alertdialog', {name: 'Flood Detected!'});
    await waitFor(() => expect(hub.valveCommands).toEqual([{devId: 'D1', action: 'close'}]));
    await waitFor(() =>
      expect(shell.calls.filter((c) => c.command === 'plugin:notification|notify').map((c) => c.args)).toEqual([
        {
          options: {
            title: 'CRITICAL',
            body: 'A flood sensor reported water. Closing the valve — not confirmed yet, so the water may still be running.',
          },
        },
      ]),
    );
    // Closed only once the valve's own reading says so, on the overlay and in the card's log.
    await waitFor(() => expect(overlay.textContent).toContain('Galley: closed — it reports no water running.'), {
      timeout: 30000,
    });
    const log = () => screen.getByRole('region', {name: 'Event Sentry Log'}).textContent;
    expect(log()).toContain('🌊 Flood reported — closing the valve.');
    expect(log()).toContain('Valve closed for the flood — it reports no water running.');
    expect(log()).not.toContain('limit reached');
    await userEvent.click(screen.getByRole('button', {name: 'Acknowledge & Silence Alarm'}));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('with no hub a flood closes the valve at the gateway, confirmed by the gateway', async () => {
    onBoat();
    localStorage.setItem('lt_devices', JSON.stringify([LOCAL_VALVE]));
    localStorage.setItem('lt_mode_alarms', JSON.stringify({aboard: {flood: 0}}));
    renderWithFloodAlarm(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
    await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(1));
    act(() => shell.emit('flood-alarm', null));
    expect(await screen.findByRole('alertdialog', {name: 'Flood Detected!'})).toBeTruthy();
    await waitFor(() => expect(gateway.commands).toEqual([{cmd: 7, gw_id: 'GW1', dev_id: 'D1'}]));
    const log = () => screen.getByRole('region', {name: 'Event Sentry Log'}).textContent;
    await waitFor(() => expect(log()).toContain('Local API Stop command received by Gateway.'));
    expect(shell.calls.some((c) => c.command === 'plugin:notification|notify')).toBe(false);
  });

  it('a flood close that fails says the water may still be running, on the overlay, the card and its log', async () => {
    localStorage.setItem('lt_devices', JSON.stringify([LOCAL_VALVE]));
    localStorage.setItem('lt_gateway_id', 'GW1');
    renderWithFloodAlarm(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
    await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(1));
    act(() => shell.emit('flood-alarm', null));
    const overlay = await screen.findByRole('alertdialog', {name: 'Flood Detected!'});
    const failed =
      'Galley: the close failed (No route to the valve: no hub is answering and no gateway address is set. Set the gateway address, or install a hub on the vessel.) — the water may still be running.';
    await waitFor(() => expect(overlay.textContent).toContain(failed));
    expect(screen.getByText(`🌊 Flood — ${failed}`)).toBeTruthy();
    const log = screen.getByRole('region', {name: 'Event Sentry Log'}).textContent;
    expect(log).toContain('The valve could not be closed for the flood: No route to the valve');
    expect(log).toContain('— the water may still be running.');
    expect(log).not.toContain('limit reached');
  });

  it('with no hub on the vessel says why it reads nothing, and offers the stop but no start', async () => {
    onBoat();
    localStorage.setItem('lt_devices', JSON.stringify([LOCAL_VALVE]));
    render(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
    expect(
      screen.getByText(
        "⚠️ No hub on this vessel: the valve is read and opened through the boat's hub. Add one in Settings → Devices → + Add a device.",
      ),
    ).toBeTruthy();
    const controls = screen.getByRole('region', {name: 'Run controls'});
    expect(
      within(controls).getByText("Starting a run needs the boat's hub, and this vessel has none yet."),
    ).toBeTruthy();
    for (const name of ['▶ START NORMAL RUN', '🌊 START WASH DOWN', '💧 START TANK FILL'])
      expect((within(controls).getByRole('button', {name}) as HTMLButtonElement).disabled).toBe(true);
    expect(
      (within(controls).getByRole('button', {name: '🛑 Stop Water (Close Valve)'}) as HTMLButtonElement).disabled,
    ).toBe(false);
  });

  it.each([
    ['monitor', 'Monitor only'],
    ['monitor_quiet', 'Monitor, no notifications'],
  ])('a member with the role %s is offered no start or stop, and told why', async (role, label) => {
    onBoat();
    localStorage.setItem('lt_my_role', role);
    render(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
    await screen.findByText('OPEN (WATERING)');
    const controls = screen.getByRole('region', {name: 'Run controls'});
    expect(
      within(controls).getByText(`You're “${label}” on this vessel, so you can't operate valves or relays.`),
    ).toBeTruthy();
    const runButtons = within(controls)
      .getAllByRole('button')
      .filter((button) => /START|Stop Water/.test(button.textContent ?? ''));
    expect(runButtons.map((button) => button.textContent)).toContain('🛑 Stop Water (Close Valve)');
    for (const button of runButtons) expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(hub.valveCommands).toEqual([]);
  });
});

describe('the hub’s alarms on the boat’s network', () => {
  const SENSOR = {
    id: 'ovi_sh_bilge0001',
    type: 'shelly_sensor',
    role: 'Flood Sensor',
    name: 'Bilge',
    shellyDeviceId: 'shellyflood-A1',
  };
  const SINCE = Date.now() - 5 * 60000;
  const notifications = () => shell.calls.filter((c) => c.command === 'plugin:notification|notify');
  const log = () => screen.getByRole('region', {name: 'Event Sentry Log'}).textContent ?? '';

  function withSensor() {
    installAudioRecorder();
    onBoat();
    localStorage.setItem('lt_devices', JSON.stringify([{id: 'hub_fake0001', hubRole: true}, LOCAL_VALVE, SENSOR]));
  }

  it.each([
    // the hub's close, the valve's line on the overlay and the card, the type of its line in the log
    [
      {state: 'asked', attempts: 1},
      'Galley: close sent, waiting for the valve to confirm — the water may still be running.',
      'warning',
    ],
    [
      {state: 'retrying', attempts: 3, lastError: 'Gateway internal error (ret 9)', nextTryMs: SINCE + 45000},
      `Galley: the close has not taken yet (Gateway internal error (ret 9), 3 tries, next at ${formatTime(SINCE + 45000)}) — the water may still be running.`,
      'danger',
    ],
    [
      {state: 'failed', attempts: 40, lastError: 'timeout'},
      'Galley: the close failed (timeout) — the water may still be running.',
      'danger',
    ],
    [
      {state: 'confirmed', attempts: 2, doneMs: SINCE + 2000},
      'Galley: closed — it reports no water running.',
      'success',
    ],
  ] as const)(
    'a flood the hub holds, its close %j: raised at its own time, the close as the hub tells it',
    async (close, line, type) => {
      withSensor();
      renderWithFloodAlarm(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
      await screen.findByText('CLOUD & LOCAL CONNECTED');
      act(() => {
        hub.reportFlood('shellyflood-A1', SINCE);
        hub.setClose('D1', {kind: 'flood', alarmId: 'fl_0000000000000001', ...close});
      });
      const overlay = await screen.findByRole('alertdialog', {name: 'Flood Detected!'});
      expect(within(overlay).getByRole('list', {name: 'Sensors'}).textContent).toBe(
        `Bilge reports water since ${formatTime(SINCE)}.`,
      );
      await waitFor(() => expect(within(overlay).getByRole('list', {name: 'Valves'}).textContent).toBe(line));
      expect(screen.getByText(`🌊 Flood — ${line}`)).toBeTruthy();
      await waitFor(() => expect(log()).toContain(`Flood close by the hub — ${line}`));
      // The card stores its log after it has shown it: the line is waited for in storage too.
      const stored = () =>
        JSON.parse(localStorage.getItem('lt_event_log_D1') ?? '[]').find((e: {message: string}) =>
          e.message.startsWith('Flood close by the hub'),
        );
      await waitFor(() => expect(stored()?.type).toBe(type));
      // Notified once, written in the sensor's own log at the hub's time; the hub closes, not the page.
      await waitFor(() => expect(notifications()).toHaveLength(1));
      expect(JSON.parse(localStorage.getItem(`lt_event_log_${SENSOR.id}`) ?? '[]')[0]).toMatchObject({
        ts: SINCE,
        type: 'danger',
      });
      expect(hub.valveCommands).toEqual([]);
    },
  );

  it('asks a second step naming the wet sensor before a start, and sends the open the hub asks for', async () => {
    withSensor();
    renderWithFloodAlarm(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
    await screen.findByText('CLOUD & LOCAL CONNECTED');
    act(() => {
      hub.reportFlood('shellyflood-A1', SINCE);
      hub.setValve('D1', {watering: '0'});
    });
    await userEvent.click(await screen.findByRole('button', {name: 'Acknowledge & Silence Alarm'}));
    const start = await screen.findByRole('button', {name: '▶ START NORMAL RUN'});
    await userEvent.click(start);
    const step = screen.getByRole('alertdialog', {name: '🌊 A flood is going on'});
    expect(step.textContent).toContain(
      `Bilge reports water since ${formatTime(SINCE)}. Open Galley anyway? The water may run into the flood.`,
    );
    expect(document.activeElement).toBe(within(step).getByRole('button', {name: 'Keep it closed'}));
    // Escape backs out: nothing is sent, the log says it stayed closed, the focus is back on the start.
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('alertdialog', {name: /flood is going on/})).toBeNull();
    expect(document.activeElement).toBe(start);
    expect(log()).toContain('Kept closed: a flood is going on.');
    await userEvent.click(start);
    await userEvent.click(screen.getByRole('button', {name: 'Open anyway'}));
    await waitFor(() => expect(hub.valveCommands).toHaveLength(1));
    expect(hub.valveCommands[0]).toMatchObject({devId: 'D1', action: 'open', deliberate: true});
    expect(log()).toContain(`Opened deliberately during a flood: Bilge reports water since ${formatTime(SINCE)}.`);
  });

  it('shows the sensor wet while the hub holds its flood, and dry only after the hub’s all-clear', async () => {
    withSensor();
    renderWithFloodAlarm(
      <>
        <ValveCard device={LOCAL_VALVE} cloud={opts} />
        <SensorCard device={SENSOR} />
      </>,
    );
    await screen.findByText('CLOUD & LOCAL CONNECTED');
    act(() => {
      hub.reportFlood('shellyflood-A1', SINCE);
    });
    expect(await screen.findByText('🚨 FLOOD DETECTED')).toBeTruthy();
    // A read that says dry meanwhile does not end the hub's flood.
    act(() =>
      window.dispatchEvent(
        new CustomEvent('shelly_status', {detail: {deviceId: 'shellyflood-A1', status: {'flood:0': {alarm: false}}}}),
      ),
    );
    expect(screen.getByText('🚨 FLOOD DETECTED')).toBeTruthy();
    expect(screen.queryByText('✅ DRY (SAFE)')).toBeNull();
    act(() => hub.clearFlood('shellyflood-A1', SINCE + 60000));
    expect(await screen.findByText('✅ DRY (SAFE)')).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(`lt_event_log_${SENSOR.id}`) ?? '[]')[0]).toMatchObject({
      type: 'success',
      message: 'Bilge reads dry again.',
    });
  });
});

describe('the page', () => {
  it('lists the vessel’s valves, or says there are none', async () => {
    localStorage.setItem('lt_devices', '[]');
    const {unmount} = render(<FreshWaterPage cloud={opts} />);
    expect(screen.getByText('No Fresh Water LinkTap devices configured.')).toBeTruthy();
    unmount();
    localStorage.setItem('lt_devices', JSON.stringify([{...LOCAL_VALVE, name: 'Forward tank'}]));
    render(<FreshWaterPage cloud={opts} />);
    expect(screen.getByRole('article', {name: 'Forward tank'})).toBeTruthy();
  });
});

describe('the dashboard tile', () => {
  it('shows the cloud state with its faults, reports its level and opens the water page', async () => {
    const store = new FeedStore({subscribe: () => {}, unsubscribe: () => {}});
    setListenerFeed({store, retry: () => {}});
    const onLevel = vi.fn();
    const onOpen = vi.fn();
    const device = {id: 'ovi_lt_tile0001', type: 'linktap_valve', name: 'Galley'};
    render(<ValveTile device={device} range="24h" onLevel={onLevel} onOpen={onOpen} />);
    act(() => {
      store.apply({
        t: 'snapshot',
        topic: `vessel:${VID}`,
        epoch: 'e1',
        seq: 1,
        docs: [
          {
            path: `vehicles/${VID}/sensorState/ovi_lt_tile0001`,
            data: {at: Date.now(), watering: '1', flow: '10', battery: '15', leak: '1'},
          },
        ],
        parts: 1,
        part: 1,
        partial: [],
      } as ServerFrame);
      store.apply({t: 'topic_ready', topic: `vessel:${VID}`, epoch: 'e1', seq: 1});
    });
    expect(await screen.findByText('LEAK')).toBeTruthy();
    expect(screen.getByText('2.6')).toBeTruthy();
    await waitFor(() => expect(onLevel).toHaveBeenLastCalledWith('ovi_lt_tile0001', 'crit', true));
    await userEvent.click(screen.getByRole('button'));
    expect(onOpen).toHaveBeenCalledWith('water');
  });
});

describe('the tank fill’s fields', () => {
  const VOLUME = 'Volume (Gallons)';
  const MINUTES = 'Max Duration (Mins)';
  const closedValve = async () => {
    onBoat();
    hub.valves = [{devId: 'D1', watering: '0', rf: '1', vol_l: '0', flow_lpm: '0', meters: '1'}];
    render(<ValveCard device={LOCAL_VALVE} cloud={opts} />);
    await screen.findByText(/^CLOSED/);
  };
  const start = () => screen.getByRole('button', {name: '💧 START TANK FILL'});

  it.each([
    [VOLUME, '-5', '-5 is out of range — enter a number from 1 to 2641 gallons.'],
    [VOLUME, '99999999', '99999999 is out of range — enter a number from 1 to 2641 gallons.'],
    [VOLUME, '1e9', '1e9 is out of range — enter a number from 1 to 2641 gallons.'],
    [VOLUME, '', 'Enter a number from 1 to 2641 gallons.'],
    [MINUTES, '-3', '-3 is out of range — enter a whole number from 1 to 1439 minutes.'],
    [MINUTES, '2.5', '2.5 isn’t a whole number — enter a whole number from 1 to 1439 minutes.'],
    [MINUTES, '', 'Enter a whole number from 1 to 1439 minutes.'],
    ['Delay minutes', '-1', '-1 is out of range — enter a whole number from 0 to 1439 minutes.'],
    ['Delay seconds', '75', '75 is out of range — enter a whole number from 0 to 59 seconds.'],
  ])('%s “%s” is refused beside the field, kept as typed, and nothing starts', async (label, typed, problem) => {
    await closedValve();
    const field = screen.getByLabelText(label) as HTMLInputElement;
    const before = {...localStorage};
    fireEvent.change(field, {target: {value: typed}});
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe(problem);
    expect(field.getAttribute('aria-describedby')).toBe(alert.id);
    expect(field.value).toBe(typed);
    expect(start()).toHaveProperty('disabled', true);
    // What is stored stays the last figure the field took.
    expect({...localStorage}).toEqual(before);
    expect(hub.valveCommands).toEqual([]);
  });

  it('sends the volume typed, in litres, as the run’s cap, and says so in figures a person reads', async () => {
    await closedValve();
    fireEvent.change(screen.getByLabelText(VOLUME), {target: {value: '10'}});
    fireEvent.change(screen.getByLabelText(MINUTES), {target: {value: '20'}});
    fireEvent.change(screen.getByLabelText('Delay seconds'), {target: {value: '0'}});
    expect(localStorage.getItem('lt_input_vol_D1')).toBe('10');
    await userEvent.click(start());
    await waitFor(() =>
      expect(hub.valveCommands).toMatchObject([{action: 'open', durationSecs: 1200, volumeCapL: 38}]),
    );
    const log = screen.getByRole('region', {name: 'Event Sentry Log'}).textContent;
    expect(log).toContain('Sending API command: START watering. Duration: 20m, Limit: 37.9L');
  });
});
