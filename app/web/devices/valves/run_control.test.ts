// Run control on a manual clock with a recording command road: the run plans and what they send,
// the refusals, and the supervision rules over a sequence of the hub's readings.

import {beforeEach, describe, expect, it} from 'vitest';

import type {KeyValueStore} from '../../base/storage';
import {HubHttpError} from '../../hub/hub_client';
import {ManualClock} from '../../testing/manual_clock';
import {memoryStore} from '../../testing/memory_storage';
import {ValveRunControl} from './run_control';
import {
  type NormalRunProfile,
  normalRunMinutesAndLitres,
  type RunParams,
  readNormalRunProfile,
  runParams,
  saveNormalRunProfile,
} from './run_profile';
import {
  AUTO_RESTART,
  AUTO_RESTART_HELD,
  AUTO_RESTART_SKIPPED,
  FOLLOW_UP_HELD,
  KEPT_CLOSED,
  MONITOR_REFUSED,
  NOT_METERING,
  openedDuringFlood,
} from './texts';
import type {HubValveReading} from './valve_state';

const reading = (fields: Partial<HubValveReading> = {}): HubValveReading => ({
  watering: false,
  rf: true,
  meters: true,
  broken: false,
  leak: false,
  clog: false,
  cutoff: false,
  signal: 80,
  battery: 90,
  remain_s: 0,
  vol_l: 0,
  flow_lpm: 0,
  dur_s: 0,
  cap_l: 0,
  mode: 'normal',
  prov: '',
  ...fields,
});

let clock: ManualClock;
let store: KeyValueStore;
let opens: [RunParams, boolean][];
let closes: string[];
let lines: [string, string][];
let mayControl: boolean;
let flood: boolean;
let profile: NormalRunProfile;
let openFails: string | null;
let openRefusal: unknown;
let wet: string | null;
let closeFails: string | null;
let duringClose: (() => void) | null;
let control: ValveRunControl;

beforeEach(() => {
  clock = new ManualClock();
  store = memoryStore().store;
  opens = [];
  closes = [];
  lines = [];
  mayControl = true;
  flood = false;
  openFails = null;
  openRefusal = null;
  wet = null;
  closeFails = null;
  duringClose = null;
  profile = {daily: false, hours: 1, minutes: 30, volume: 100, autoRestart: true};
  control = new ValveRunControl({
    dev: 'D1',
    log: (type, message) => lines.push([type, message]),
    open: async (params, byUser) => {
      if (openFails) throw new Error(openFails);
      if (openRefusal) {
        const refusal = openRefusal;
        openRefusal = null;
        throw refusal;
      }
      opens.push([params, byUser]);
    },
    close: async (reason) => {
      duringClose?.();
      if (closeFails) throw new Error(closeFails);
      closes.push(reason);
    },
    mayControl: () => mayControl,
    profile: () => profile,
    unit: () => 'metric',
    floodActive: () => flood,
    wetNow: () => wet,
    refresh: () => {},
    showError: () => {},
    now: () => clock.now(),
    setTimer: (run, ms) => clock.setTimeout(run, ms),
    clearTimer: (timer) => clock.clearTimeout(timer as ReturnType<typeof setTimeout>),
    store,
  });
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const messages = () => lines.map(([, m]) => m);

describe('the Normal Run profile', () => {
  it.each([
    [{daily: true, hours: 2, minutes: 0}, 1439],
    [{daily: false, hours: 24, minutes: 0}, 1439],
    [{daily: false, hours: 1, minutes: 30}, 90],
  ])('%o runs %s minutes', (times, minutes) => {
    expect(normalRunMinutesAndLitres({...times, volume: 10, autoRestart: false}, 'metric').durationMins).toBe(minutes);
  });

  it('reads record members before local keys, and saves only what changed, in litres', () => {
    const {store: s} = memoryStore();
    s.setText('lt_norm_hrs_D1', '3');
    s.setText('lt_norm_vol_D1', 'x');
    const device = {id: 'ovi_lt_1', linktapDeviceId: 'D1', normalRunMinutes: 15, normalRunVolumeL: 379};
    const read = readNormalRunProfile(device, 'imperial', s);
    expect(read).toEqual({daily: false, hours: 3, minutes: 15, volume: 100, autoRestart: false});
    expect(saveNormalRunProfile(device, {...read, volume: 50}, 'imperial', s)).toEqual({
      normalRunDaily: false,
      normalRunHours: 3,
      normalRunAutoRestart: false,
      normalRunVolumeL: 189,
    });
    expect(s.text('lt_norm_vol_D1')).toBe('50');
  });
});

describe('what a run sends', () => {
  it.each([
    ['a capped run', 30, 40.4, false, {durationSecs: 1800, mode: 'normal', volumeCapL: 40}],
    ['a wash down without hand-over', 60, 99999, false, {durationSecs: 3600, mode: 'washdown'}],
    ['a wash down with hand-over', 60, 0, true, {durationSecs: 3600, mode: 'washdown', resumeNormal: true}],
    ['a tank fill of 10 gallons', 15, 10 / 0.264172, false, {durationSecs: 900, mode: 'normal', volumeCapL: 38}],
  ])('%s', (_case, minutes, litres, handOver, params) => {
    expect(runParams(minutes, litres, handOver)).toEqual(params);
  });

  it('caps a 2000-minute run at the gateway’s maximum, saying so', async () => {
    await control.startRun(2000, 50, false, true);
    expect(opens).toEqual([[{durationSecs: 86340, mode: 'normal', volumeCapL: 50}, true]]);
    expect(messages()).toEqual([
      "Requested 2000 min exceeds the gateway's 1439-minute maximum — running for 1439 minutes.",
      'Sending API command: START watering. Duration: 1439m, Limit: 50L',
    ]);
  });

  it('a member who may not control devices can neither start nor stop, but a limit stop still closes', async () => {
    mayControl = false;
    expect(await control.startRun(10, 10, false, true)).toBe(false);
    expect(await control.stopRun('manual')).toBe(false);
    expect(lines).toEqual([
      ['warning', MONITOR_REFUSED],
      ['warning', MONITOR_REFUSED],
    ]);
    expect(await control.stopRun('limit')).toBe(true);
    expect(closes).toEqual(['limit']);
  });

  it('a failed start logs the failure and frees the buttons', async () => {
    openFails = 'No hub took that command';
    await control.startRun(10, 10, false, true);
    expect(lines.at(-1)).toEqual(['danger', 'API Start command failed: No hub took that command']);
    expect(control.state).toMatchObject({busy: null, expected: null});
  });
});

describe('a close for a flood', () => {
  it.each([
    ['confirmed by a reading after the road took it', null, null, [{watering: false}], 'confirmed', ''],
    ['confirmed by a reading that came while it was on its road', null, 'closed', [], 'confirmed', ''],
    ['failed when no road took it', 'No route to the valve', null, [], 'failed', 'No route to the valve'],
    [
      'failed when the valve still runs after the wait',
      null,
      null,
      [{watering: true}, {watering: true, wait: 30000}],
      'failed',
      'The valve still reports water running after the close for the flood.',
    ],
  ] as const)('is %s', async (_case, fails, seen, readings, state, detail) => {
    closeFails = fails;
    if (seen) duringClose = () => control.confirm(false);
    await control.stopRun('flood');
    for (const {watering, ...rest} of readings) {
      clock.advance('wait' in rest ? rest.wait : 100);
      control.onHubReading(reading({watering}));
    }
    expect(control.state.floodClose).toMatchObject({state, detail});
    expect(messages()[0]).toBe('🌊 Flood reported — closing the valve.');
    expect(messages()).not.toContain('⚠️ Valve turned off due to limit reached.');
    expect(messages().includes('Valve closed for the flood — it reports no water running.')).toBe(
      state === 'confirmed',
    );
  });

  it('is forgotten when a person starts water again', async () => {
    await control.stopRun('flood');
    await control.startRun(10, 10, false, true);
    expect(control.state.floodClose).toBeNull();
  });
});

describe('supervision', () => {
  it('confirms a start only by a reading 1.5 s after it, and gives up after the wait', async () => {
    await control.startRun(10, 10, false, true);
    expect(control.onHubReading(reading({watering: true}))).toBe(false);
    expect(control.state.busy).toBe('start');
    clock.advance(1500);
    expect(control.onHubReading(reading({watering: true}))).toBe(true);
    expect(control.state).toMatchObject({busy: null, expected: null});
    await control.stopRun('manual');
    clock.advance(29000);
    expect(control.onHubReading(reading({watering: true}))).toBe(false);
    clock.advance(1000);
    expect(control.onHubReading(reading({watering: true}))).toBe(true);
    expect(control.state.expected).toBeNull();
  });

  it('restarts the Normal Run 5 s after its timer ran out, and not after an early close', async () => {
    control.onHubReading(reading({watering: true, remain_s: 15, cap_l: 40}));
    control.onHubReading(reading({watering: false}));
    expect(messages()).toContain(AUTO_RESTART);
    clock.advance(4999);
    expect(opens).toEqual([]);
    clock.advance(1);
    await settle();
    expect(opens).toEqual([[{durationSecs: 5400, mode: 'normal', volumeCapL: 100}, false]]);

    lines = [];
    clock.advance(1500);
    control.onHubReading(reading({watering: true, remain_s: 300, cap_l: 100}));
    control.onHubReading(reading({watering: false}));
    expect(messages()).toEqual([AUTO_RESTART_SKIPPED]);
  });

  it.each([
    ['a limit stop', async (c: ValveRunControl) => void (await c.stopRun('limit'))],
    [
      'the flood mark',
      async () => {
        flood = true;
      },
    ],
  ])('never restarts after %s', async (_case, act) => {
    control.onHubReading(reading({watering: true, remain_s: 10, cap_l: 40}));
    await act(control);
    clock.advance(2000);
    control.onHubReading(reading({watering: false}));
    clock.advance(10000);
    await settle();
    expect(messages()).toContain(AUTO_RESTART_HELD);
    expect(messages()).not.toContain(AUTO_RESTART);
    expect(opens).toEqual([]);
  });

  it('takes over a run opened outside the app with the Normal Run', async () => {
    control.onHubReading(reading({watering: true}));
    await settle();
    expect(messages()[0]).toBe('Manual valve open detected — overriding with Normal Run (90m, 100 L limit).');
    expect(opens).toEqual([[{durationSecs: 5400, mode: 'normal', volumeCapL: 100}, false]]);
  });

  it('keeps a run’s plan across a reload through the cycle record', async () => {
    await control.startRun(20, 30, false, true);
    store.remove('lt_target_vol_D1');
    const after = new ValveRunControl({...controlDeps(), now: () => clock.now()});
    clock.advance(60000);
    after.onHubReading(reading({watering: true, vol_l: 5}));
    expect(after.state).toMatchObject({appStarted: true, targetLitres: 30});
  });

  it.each([
    ['a wash down', (c: ValveRunControl) => c.startWashDown(30, false)],
    ['a 20 L tank fill', (c: ValveRunControl) => c.startRun(15, 20, false, true)],
  ])('after %s ends, a run opened outside the app is taken over, not judged by its target', async (_case, start) => {
    profile = {...profile, autoRestart: false};
    await start(control);
    clock.advance(1500);
    control.onHubReading(reading({watering: true, vol_l: 1}));
    control.onHubReading(reading({watering: false}));
    expect(control.state).toMatchObject({targetSecs: 0, targetLitres: 0});
    expect([store.text('lt_target_vol_D1'), store.text('lt_target_dur_D1')]).toEqual([null, null]);
    lines = [];
    opens = [];
    control.onHubReading(reading({watering: true, vol_l: 25}));
    await settle();
    expect(messages()).toEqual([
      'Manual valve open detected — overriding with Normal Run (90m, 100 L limit).',
      'Sending API command: START watering. Duration: 90m, Limit: 100L',
    ]);
    expect(opens).toEqual([[{durationSecs: 5400, mode: 'normal', volumeCapL: 100}, false]]);
    expect(closes).toEqual([]);
  });

  it('a card opened after a run ended keeps none of that run’s targets', () => {
    store.setText('lt_target_vol_D1', '20');
    store.setText('lt_target_dur_D1', '900');
    const after = new ValveRunControl(controlDeps());
    expect(after.state).toMatchObject({targetSecs: 0, targetLitres: 0});
    expect(store.text('lt_target_vol_D1')).toBeNull();
  });

  it('stops at the volume limit, and warns once per cycle when the valve does not meter', async () => {
    control.onHubReading(reading({watering: true, cap_l: 20, vol_l: 5, meters: false}));
    control.onHubReading(reading({watering: true, cap_l: 20, vol_l: 25, meters: false}));
    expect(lines.filter(([, m]) => m === NOT_METERING)).toHaveLength(1);
    expect(closes).toEqual([]);
    control.onHubReading(reading({watering: true, cap_l: 20, vol_l: 25}));
    await settle();
    expect(closes).toEqual(['limit']);
    expect(messages()).toContain('Target volume limit reached. Sending software-enforced stop command.');
  });

  it('a wash down with hand-over asks the hub to resume the Normal Run; without, it runs unlimited', async () => {
    await control.startWashDown(30, true);
    expect(opens[0]).toEqual([{durationSecs: 1800, mode: 'washdown', resumeNormal: true}, true]);
    // The hub runs the hand-over itself once it took the command.
    expect(control.state.handOverAt).toBeNull();
    await control.startWashDown(30, false);
    expect(opens[1]).toEqual([{durationSecs: 1800, mode: 'washdown'}, true]);
  });

  function controlDeps() {
    return {
      dev: 'D1',
      log: () => {},
      open: async () => {},
      close: async () => {},
      mayControl: () => true,
      profile: () => profile,
      unit: () => 'metric' as const,
      floodActive: () => false,
      refresh: () => {},
      showError: () => {},
      setTimer: (run: () => void, ms: number) => clock.setTimeout(run, ms),
      clearTimer: () => {},
      store,
    };
  }
});

describe('a start during a flood', () => {
  const HUB_WET = "shellyflood-a1b2 reported 'flood.alarm' at 2024-05-01 10:00:00 UTC and has not given the all-clear.";
  const refusal = () =>
    new HubHttpError(
      409,
      JSON.stringify({
        error:
          'a flood is active - shellyflood-a1b2 reported \'flood.alarm\' at 2024-05-01 10:00:00 UTC and has not given the all-clear; the valves stay closed - send "deliberate":true to open one anyway',
      }),
      'lan',
    );

  it.each([
    // what the page knows, the hub's answer to the first open, who is named, the second step's choice, opened
    ['the page knows the flood', null, 'Bilge reports water since 10:00.', 'open', true],
    ['the page knows the flood', null, 'Bilge reports water since 10:00.', 'keep', false],
    ['only the hub knows it', 'refuses', HUB_WET, 'open', true],
    ['only the hub knows it', 'refuses', HUB_WET, 'keep', false],
  ] as const)('%s, the hub %s: names %j, then "%s"', async (_known, hubAnswer, named, choice, opened) => {
    if (hubAnswer === null) wet = named;
    else openRefusal = refusal();
    expect(await control.startNormalRun(true)).toBe(false);
    expect(control.state.reopen).toEqual({wet: named});
    expect(opens).toEqual([]);
    if (choice === 'open') {
      expect(await control.confirmReopen()).toBe(true);
      expect(opens).toEqual([[{...runParams(90, 100, false), deliberate: true}, true]]);
      expect(messages()).toContain(openedDuringFlood(named));
    } else {
      control.cancelReopen();
      expect(opens).toEqual([]);
      expect(messages()).toContain(KEPT_CLOSED);
    }
    expect(control.state.reopen).toBeNull();
    expect(opens.length > 0).toBe(opened);
  });

  it('starts nothing by itself while a flood goes on: no follow-up run asks or opens', async () => {
    wet = 'Bilge reports water since 10:00.';
    expect(await control.startNormalRun(false)).toBe(false);
    expect(control.state.reopen).toBeNull();
    expect(opens).toEqual([]);
    expect(messages()).toEqual([FOLLOW_UP_HELD]);
  });
});
