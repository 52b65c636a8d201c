// The Away screen and card: what the button will do, with and without an anchor watch armed; the
// switch to Away and back to Aboard with its sentence and the radius kept for next time; the
// offer of this device's location when the vessel has no position source; an armed zone shown by
// the fix its watch judged, never by a newer one it cannot trust.

import {act, fireEvent, render, screen} from '@testing-library/react';
import {afterEach, beforeEach, describe, expect, it} from 'vitest';

import type {VesselLocation} from '../../base/events';
import {installAudioRecorder} from '../../testing/audio_recorder';
import {writeVesselLocation} from '../../vessel/location';
import {saveAnchorConfig} from '../anchor_watch/anchor_config';
import {activeWatchAlarms, setWatchAlarm, WATCH_ALARM_KINDS} from '../watch_alarms/watch_alarms';
import {AwayModeCard} from './AwayModeCard';
import {AwayScreen} from './AwayScreen';
import {startZoneAlarmHost} from './zone_alarm_host';
import {readLastZoneRadius, readZoneConfig, saveZoneConfig} from './zone_config';

const HERE = {lat: 50, lon: -4};
const NMEA = {id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea'};
/** A vessel with something aboard for every alarm of the modes: a valve and a flood sensor. */
const FITTED = [
  NMEA,
  {id: 'ovi_lt_1', type: 'linktap_valve'},
  {id: 'sh_1', type: 'shelly_sensor', role: 'Flood Sensor'},
];

beforeEach(() => {
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  // A member who may switch the mode; what other roles are offered is the role table's.
  localStorage.setItem('lt_my_role', 'coowner');
  localStorage.setItem('lt_devices', JSON.stringify(FITTED));
  writeVesselLocation({...HERE, ts: Date.now(), src: 'nmea'});
});

afterEach(() => {
  for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
});

const plan = () => [...document.querySelectorAll('.watch-plan li')].map((item) => item.textContent);

describe('the Away screen', () => {
  it('says what going Away will do, and that it disarms an armed anchor watch', () => {
    saveAnchorConfig({...HERE, radiusM: 40, armedTs: 1, src: 'nmea'});
    render(<AwayScreen onExit={() => {}} />);
    expect(plan()).toEqual([
      'Sets the vessel to Away. Armed: High water · Low battery · Water volume limit · Vessel moved · Valve opened',
      'Watches for the vessel moving — a 328 ft circle around where it is now (the green ring). Leave that circle and this device alarms, which is what catches a boat being taken off a dock.',
      'Turns the anchor drag alarm off (131 ft).',
    ]);
    fireEvent.click(screen.getByRole('button', {name: 'Away'}));
    expect(screen.getByRole('status').textContent).toBe(
      'Away. Vessel moved alarm armed at the current position — 328 ft. Anchor drag alarm off.',
    );
    expect(readZoneConfig()).toMatchObject({...HERE, radiusM: 100});
  });

  it('in Away offers Aboard, which turns the alarm off and keeps its radius for next time', () => {
    saveZoneConfig({...HERE, radiusM: 300, armedTs: 1, src: 'nmea'});
    localStorage.setItem('lt_presence_mode', 'unattended');
    render(<AwayScreen onExit={() => {}} />);
    expect(plan()).toEqual([
      'Sets the vessel to Aboard. Armed: High water · Low battery · Water volume limit',
      'Turns the vessel moved alarm off (984 ft).',
    ]);
    fireEvent.click(screen.getByRole('button', {name: 'Aboard'}));
    expect(screen.getByRole('status').textContent).toBe('Aboard. Vessel moved alarm off.');
    expect(readLastZoneRadius()).toBe(300);
    fireEvent.click(screen.getByRole('button', {name: 'Away'}));
    expect(readZoneConfig()?.radiusM).toBe(300);
  });

  it('without a position source will not watch, and offers this device’s location', () => {
    localStorage.setItem('lt_devices', '[]');
    render(<AwayScreen onExit={() => {}} />);
    expect(plan()[1]).toBe('Will NOT watch for the vessel moving: that needs a position and a GPS source.');
    expect(
      screen.getByText(
        "Use this device's location for Away Mode? It gives the vessel a position from this device — nothing is added to the boat, and it switches off when you're done.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: "📱 Use this device's location"}));
    expect(screen.getByText("📱 This device's location is on for this vessel.")).toBeTruthy();
    expect(plan()[1]).toMatch(/^Watches for the vessel moving/);
  });

  it('with only a fix it cannot trust says it will not watch, and arms nothing there', () => {
    writeVesselLocation({...HERE, ts: Date.now(), src: 'nmea', unreliable: true});
    render(<AwayScreen onExit={() => {}} />);
    expect(plan()[1]).toBe('Will NOT watch for the vessel moving: that needs a position and a GPS source.');
    fireEvent.click(screen.getByRole('button', {name: 'Away'}));
    expect(screen.getByRole('status').textContent).toBe(
      'Away. Vessel moved alarm NOT armed — it needs a position and a GPS source.',
    );
    expect(readZoneConfig()).toBeNull();
  });

  it('never claims the vessel moved alarm is armed when it could not arm', () => {
    localStorage.removeItem('lt_vehicle_location');
    render(<AwayScreen onExit={() => {}} />);
    expect(document.querySelector('.watch-top')?.textContent).toBe('✕Away Mode · Aboard');
    fireEvent.click(screen.getByRole('button', {name: 'Away'}));
    expect(screen.getByRole('status').textContent).toBe(
      'Away. Vessel moved alarm NOT armed — it needs a position and a GPS source.',
    );
    expect(screen.getByText('Armed: High water · Low battery · Water volume limit · Valve opened')).toBeTruthy();
    expect(document.querySelector('.watch-top')?.textContent).toBe('✕Away Mode · Away');
  });

  it('shows that the vessel moved, and leaves through its exit', () => {
    saveZoneConfig({lat: 50.01, lon: -4, radiusM: 100, armedTs: 1, src: 'nmea'});
    let left = false;
    render(<AwayScreen onExit={() => (left = true)} />);
    expect(screen.getByText('🛡️ The vessel has moved from where it was left.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: 'Exit Away Mode'}));
    expect(left).toBe(true);
  });
});

describe('an armed zone whose newest fix its watch cannot trust', () => {
  const NOW = 1_800_000_000_000;
  const M_PER_DEG = (6371000 * Math.PI) / 180;
  const north = (metres: number) => ({lat: HERE.lat + metres / M_PER_DEG, lon: HERE.lon});
  /** A fix the watch can trust: metres north of where the vessel was left, its accuracy and its age. */
  type Trusted = [metres: number, acc: number, ageMs: number];
  const figure = (label: string) =>
    [...document.querySelectorAll('.watch-figure')].find((item) => item.querySelector('dt')?.textContent === label);
  let host: ReturnType<typeof startZoneAlarmHost>;

  beforeEach(() => {
    localStorage.setItem('lt_unit', 'metric');
    localStorage.setItem('lt_presence_mode', 'unattended');
    localStorage.removeItem('lt_vehicle_location');
    saveZoneConfig({...HERE, radiusM: 100, armedTs: NOW - 4 * 3_600_000, src: 'nmea'});
    installAudioRecorder();
    host = startZoneAlarmHost({clock: () => NOW, engine: {notify: () => {}}});
  });
  afterEach(() => host.stop());

  // The hub's verdict and an unbounded accuracy alike keep a fix out of the watch's sight: what the
  // screen says of the zone is what the watch sees, the fix it judged and that fix's age.
  it.each<[string, Trusted[], Partial<VesselLocation>, string, string | null, string, boolean]>([
    [
      'gone out of the zone, then untrusted at its centre',
      [[130, 5, 60_000]],
      {unreliable: true},
      'Moved',
      '130 m',
      '1 min ago',
      false,
    ],
    [
      'inside three hours ago, then untrusted inside',
      [[10, 5, 3 * 3_600_000]],
      {unreliable: true},
      'Armed',
      '10 m',
      '3 h ago',
      true,
    ],
    ['never judged, only untrusted', [], {acc: Number.POSITIVE_INFINITY}, 'Armed', null, 'none yet', true],
    // Out twice, then back by less than its accuracy: the alarm goes on, whatever that distance says.
    [
      'alarmed, then back inside by less than its accuracy',
      [
        [105, 10, 30_000],
        [106, 10, 20_000],
        [95, 10, 10_000],
      ],
      {unreliable: true},
      'Moved',
      '95 m',
      'just now',
      false,
    ],
  ])('%s: shows what the watch sees', (_what, trusted, untrusted, moved, from, lastFix, lost) => {
    for (const [metres, acc, age] of trusted) writeVesselLocation({...north(metres), acc, ts: NOW - age, src: 'nmea'});
    writeVesselLocation({...HERE, ts: NOW - 1000, src: 'nmea', ...untrusted});
    expect(activeWatchAlarms().length).toBe(moved === 'Moved' ? 1 : 0);
    render(<AwayScreen onExit={() => {}} clock={() => NOW} />);
    expect(figure('Vessel moved')?.textContent).toBe(`Vessel moved${moved}`);
    expect(figure('From where it was left')?.querySelector('dd')?.textContent ?? null).toBe(from);
    expect(figure('Last fix')?.querySelector('dd')?.textContent).toBe(lastFix);
    expect(figure('Last fix')?.className.includes('watch-figure-alert')).toBe(lost);
    expect(screen.queryByText('🛡️ The vessel has moved from where it was left.') !== null).toBe(moved === 'Moved');
    expect(
      screen.queryByText("⚠️ No recent fix — Away Mode can't see the vessel move. Check the GPS source.") !== null,
    ).toBe(lost);
  });

  it('goes by a trusted fix again as soon as one comes', () => {
    writeVesselLocation({...north(130), acc: 5, ts: NOW - 60_000, src: 'nmea'});
    writeVesselLocation({...HERE, ts: NOW - 30_000, src: 'nmea', unreliable: true});
    render(<AwayScreen onExit={() => {}} clock={() => NOW} />);
    expect(figure('Vessel moved')?.textContent).toBe('Vessel movedMoved');
    act(() => writeVesselLocation({...north(20), acc: 5, ts: NOW - 1000, src: 'nmea'}));
    expect(figure('Vessel moved')?.textContent).toBe('Vessel movedArmed');
    expect(figure('From where it was left')?.querySelector('dd')?.textContent).toBe('20 m');
    expect(figure('Last fix')?.querySelector('dd')?.textContent).toBe('just now');
  });
});

describe('the Away Mode card', () => {
  it.each([
    ['nothing but a GPS source, anchored', [NMEA], 'anchor', 'Armed: Anchor drag'],
    ['nothing aboard, away and unwatched', [], 'unattended', 'Nothing armed.'],
    [
      'a battery sensor',
      [NMEA, {id: 'sh_2', type: 'shelly_sensor', role: 'Low Power Sensor'}],
      'aboard',
      'Armed: Low battery',
    ],
    [
      'a flood sensor switched off',
      [NMEA, {id: 'sh_1', type: 'shelly_sensor', role: 'Flood Sensor', enabled: false}],
      'aboard',
      'Nothing armed.',
    ],
    [
      'a valve',
      [NMEA, {id: 'ovi_lt_1', type: 'linktap_valve'}],
      'aboard',
      'Armed: High water · Low battery · Water volume limit',
    ],
  ])('on a vessel with %s lists only what can go off: %s', (_, devices, mode, summary) => {
    localStorage.setItem('lt_devices', JSON.stringify(devices));
    localStorage.setItem('lt_presence_mode', mode);
    if (mode === 'anchor') saveAnchorConfig({...HERE, radiusM: 30, armedTs: 1, src: 'nmea'});
    render(<AwayModeCard />);
    expect(screen.getByText(summary)).toBeTruthy();
  });

  it('calls the card of what is still to come by another name than the live one', () => {
    render(<AwayModeCard />);
    const titles = [...document.querySelectorAll('.watch-card h2')].map((h) => h.firstChild?.textContent?.trim());
    expect(titles).toEqual(['Away Mode', 'Automatic Away Mode']);
    expect(screen.getByRole('region', {name: 'Automatic Away Mode — Not available yet'})).toBeTruthy();
  });

  it('switches the mode from its radio group and says what it did', () => {
    render(<AwayModeCard />);
    fireEvent.click(screen.getByRole('radio', {name: 'Anchor'}));
    expect(screen.getByRole('status').textContent).toBe(
      'Anchor. Anchor drag alarm armed at the current position — 98 ft; adjust it on the Anchor Watch screen.',
    );
    expect(screen.getByText('Position source: NMEA')).toBeTruthy();
  });
});
