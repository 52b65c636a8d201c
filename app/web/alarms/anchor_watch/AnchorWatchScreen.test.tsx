// The Anchor Watch screen and the anchor card: arming from a live fix with the drafted rings, the
// status badge by raw distance with silencing, disarming on a second press, the rings saved after
// the last move keeping the arming, and what each shows without a live fix or a position source.

import {act, fireEvent, render, screen} from '@testing-library/react';
import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {installAudioRecorder} from '../../testing/audio_recorder';
import {writeVesselLocation} from '../../vessel/location';
import {setWatchAlarm, WATCH_ALARM_KINDS} from '../watch_alarms/watch_alarms';
import {AnchorCard} from './AnchorCard';
import {AnchorLine} from './AnchorLine';
import {AnchorWatchScreen} from './AnchorWatchScreen';
import {startAnchorAlarmHost} from './anchor_alarm_host';
import {readAnchorConfig, saveAnchorConfig} from './anchor_config';

const HERE = {lat: 50, lon: -4};
const M_PER_DEG = (6371000 * Math.PI) / 180;
const NMEA = [{id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea'}];

beforeEach(() => {
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('lt_devices', JSON.stringify(NMEA));
  // A member who may arm and disarm it; what other roles are offered is the role table's.
  localStorage.setItem('lt_my_role', 'coowner');
});
afterEach(() => {
  for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
});

const badge = () => document.querySelector('.watch-top strong')?.textContent;
const out = (metres: number) =>
  writeVesselLocation({lat: HERE.lat + metres / M_PER_DEG, lon: HERE.lon, acc: 5, ts: Date.now(), src: 'nmea'});

describe('the Anchor Watch screen', () => {
  it('arms at the live position with the drafted rings', () => {
    writeVesselLocation({...HERE, acc: 5, ts: Date.now(), src: 'nmea'});
    render(<AnchorWatchScreen onExit={() => {}} clock={() => 1234} />);
    expect(badge()).toBe('Off');
    expect(
      screen.getByText("Arms from NMEA (±16 ft) · watches on this device · the away (cloud) alarm isn't available yet"),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: '⚓ Drop anchor & arm'}));
    expect(readAnchorConfig()).toEqual({...HERE, radiusM: 30, warnRadiusM: 20, armedTs: 1234, src: 'nmea'});
    expect(localStorage.getItem('lt_anchor_watch')).toContain('"radiusM":30');
    expect(badge()).toBe('Holding');
  });

  it.each([
    [null, ['131 ft', 'alarm at 98 ft', '98 ft', 'off', '±16 ft']],
    ['imperial', ['131 ft', 'alarm at 98 ft', '98 ft', 'off', '±16 ft']],
    ['metric', ['40 m', 'alarm at 30 m', '30 m', 'off', '±5 m']],
  ])('with the unit system %s shows every distance in that one unit', (unit, shown) => {
    if (unit) localStorage.setItem('lt_unit', unit);
    saveAnchorConfig({...HERE, radiusM: 30, armedTs: 1, src: 'nmea'});
    out(40);
    render(<AnchorWatchScreen onExit={() => {}} />);
    const figures = [...document.querySelectorAll('.watch-figure dd')].map((dd) => dd.textContent);
    expect(figures.slice(0, 5)).toEqual(shown);
    expect(figures.join(' ')).not.toMatch(unit === 'metric' ? /\bft\b/ : /\d m\b/);
    localStorage.removeItem('lt_unit');
  });

  it('shows the drag, silences it, and keeps saying it is silenced', () => {
    saveAnchorConfig({...HERE, radiusM: 30, armedTs: 1, src: 'nmea'});
    out(40);
    setWatchAlarm('anchor', 'Vessel is 40 m from the anchor point — outside the 30 m swing radius.');
    render(<AnchorWatchScreen onExit={() => {}} />);
    expect(badge()).toBe('Dragging');
    fireEvent.click(screen.getByRole('button', {name: '🔕 Silence alarm'}));
    expect(badge()).toBe('Dragging · silenced');
    expect(screen.queryByRole('button', {name: '🔕 Silence alarm'})).toBeNull();
  });

  it('reads Warning past the warning ring', () => {
    saveAnchorConfig({...HERE, radiusM: 30, warnRadiusM: 20, armedTs: 1, src: 'nmea'});
    out(25);
    render(<AnchorWatchScreen onExit={() => {}} />);
    expect(badge()).toBe('Warning');
  });

  it('disarms on a second press within 4 s only', () => {
    vi.useFakeTimers({now: 100000});
    saveAnchorConfig({...HERE, radiusM: 30, armedTs: 1, src: 'nmea'});
    render(<AnchorWatchScreen onExit={() => {}} />);
    fireEvent.click(screen.getByRole('button', {name: 'Disarm'}));
    act(() => void vi.advanceTimersByTime(5000));
    expect(screen.getByRole('button', {name: 'Disarm'})).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: 'Disarm'}));
    fireEvent.click(screen.getByRole('button', {name: 'Click again to disarm'}));
    expect(readAnchorConfig()).toBeNull();
  });

  it('saves the rings 300 ms after the last move, keeping the anchor and its arming', () => {
    vi.useFakeTimers({now: 100000});
    saveAnchorConfig({...HERE, radiusM: 30, armedTs: 7, src: 'nmea'});
    render(<AnchorWatchScreen onExit={() => {}} />);
    fireEvent.click(screen.getByRole('button', {name: '⟲ Adjust rings'}));
    fireEvent.change(screen.getByRole('slider', {name: 'Alarm ring'}), {target: {value: '60'}});
    act(() => void vi.advanceTimersByTime(299));
    expect(readAnchorConfig()?.radiusM).toBe(30);
    act(() => void vi.advanceTimersByTime(1));
    expect(readAnchorConfig()).toEqual({...HERE, radiusM: 60, armedTs: 7, src: 'nmea'});
  });

  it('waits for a live fix when there is only a manual pin', () => {
    writeVesselLocation({...HERE, ts: Date.now(), src: 'manual'});
    render(<AnchorWatchScreen onExit={() => {}} />);
    expect(screen.getByText('Waiting for a live GPS fix')).toBeTruthy();
    expect(screen.queryByRole('button', {name: '⚓ Drop anchor & arm'})).toBeNull();
  });

  // Armed at a fix it cannot trust, the watch's centre could be where the vessel never was.
  it.each([
    ['the hub’s verdict', {acc: 5, unreliable: true} as const],
    ['an unbounded accuracy', {acc: Number.POSITIVE_INFINITY}],
  ])('refuses to arm or re-drop at a fix with %s, and says why; the card too', (_what, untrusted) => {
    const now = Date.now();
    writeVesselLocation({...HERE, ...untrusted, ts: now - 1000, src: 'nmea'});
    const why =
      "The newest fix is marked unreliable — too weak a GPS fix to tell where the vessel is — so the watch can't arm from it.";
    const view = render(<AnchorWatchScreen onExit={() => {}} clock={() => now} />);
    expect(screen.getByText('Waiting for a live GPS fix')).toBeTruthy();
    expect(screen.getByText(why)).toBeTruthy();
    expect(screen.queryByRole('button', {name: '⚓ Drop anchor & arm'})).toBeNull();
    view.unmount();
    const card = render(<AnchorCard clock={() => now} />);
    expect(screen.getByText(why)).toBeTruthy();
    expect(screen.queryByRole('button', {name: '⚓ Arm anchor alarm'})).toBeNull();
    card.unmount();
    saveAnchorConfig({...HERE, radiusM: 30, armedTs: now - 60000, src: 'nmea'});
    render(<AnchorWatchScreen onExit={() => {}} clock={() => now} />);
    expect(screen.queryByRole('button', {name: '⚓ Re-drop here'})).toBeNull();
    expect(screen.getByRole('button', {name: 'Disarm'})).toBeTruthy();
  });

  it('refuses to arm from a live fix older than the watch allows, and says why; the card too', () => {
    const now = Date.now();
    writeVesselLocation({...HERE, ts: now - 11 * 60000, src: 'phone'});
    const {unmount} = render(<AnchorWatchScreen onExit={() => {}} clock={() => now} />);
    const why =
      "The newest fix is from 11 min ago, older than the 10 minutes the watch allows, so it can't arm from it.";
    expect(screen.getByText('Waiting for a live GPS fix')).toBeTruthy();
    expect(screen.getByText(why)).toBeTruthy();
    expect(screen.queryByRole('button', {name: '⚓ Drop anchor & arm'})).toBeNull();
    unmount();
    render(<AnchorCard clock={() => now} />);
    expect(screen.getByText(why)).toBeTruthy();
    expect(screen.queryByRole('button', {name: '⚓ Arm anchor alarm'})).toBeNull();
    // Nine minutes old still arms, once asked (the host then counts its age from the fix, not the arming).
    act(() => writeVesselLocation({...HERE, ts: now - 9 * 60000, src: 'phone'}));
    fireEvent.click(screen.getByRole('button', {name: '⚓ Arm anchor alarm'}));
    expect(readAnchorConfig()).toBeNull();
    screen.getByText(
      'The newest fix from Device location is from 9 min ago, so the vessel may have moved since. Drop the anchor where that fix puts it?',
    );
    fireEvent.click(screen.getByRole('button', {name: '⚓ Drop it there'}));
    expect(readAnchorConfig()?.armedTs).toBe(now);
  });

  it('offers this device’s location without a position source, and lets it go on leaving unarmed', () => {
    localStorage.setItem('lt_devices', '[]');
    const {unmount} = render(<AnchorWatchScreen onExit={() => {}} />);
    fireEvent.click(screen.getByRole('button', {name: "📱 Use this device's location"}));
    expect(localStorage.getItem('lt_phone_gps')).toBe('{"vid":"v1","holders":["anchor"]}');
    unmount();
    expect(localStorage.getItem('lt_phone_gps')).toBeNull();
  });
});

describe('the anchor card', () => {
  it.each([
    ['metric', 'm', '30', '40', ['0 m', '30 m', '25 m']],
    ['imperial', 'ft', '98', '131', ['0 ft', '98 ft', '82 ft']],
  ])(
    'on a %s vessel arms from its fields in %s, clamping the warning ring, then shows the watch in them',
    (unit, symbol, alarm, warning, figures) => {
      localStorage.setItem('lt_unit', unit);
      writeVesselLocation({...HERE, ts: Date.now(), src: 'nmea'});
      render(<AnchorCard clock={() => 55} />);
      fireEvent.change(screen.getByLabelText(`Alarm ring (${symbol})`), {target: {value: alarm}});
      fireEvent.change(screen.getByLabelText(`Warning ring (${symbol})`), {target: {value: warning}});
      fireEvent.click(screen.getByRole('button', {name: '⚓ Arm anchor alarm'}));
      expect(readAnchorConfig()).toEqual({...HERE, radiusM: 30, warnRadiusM: 25, armedTs: 55, src: 'nmea'});
      expect(screen.getByText('Holding')).toBeTruthy();
      const shown = [...document.querySelectorAll('.watch-figure dd')].map((dd) => dd.textContent);
      expect(shown.slice(0, 3)).toEqual(figures);
      // Turning it off takes a second press here too, as on the Anchor Watch screen.
      fireEvent.click(screen.getByRole('button', {name: 'Disarm'}));
      expect(readAnchorConfig()).not.toBeNull();
      fireEvent.click(screen.getByRole('button', {name: 'Click again to disarm'}));
      expect(readAnchorConfig()).toBeNull();
      expect(screen.getByText('Off')).toBeTruthy();
    },
  );
});

describe('a watch without a current fix', () => {
  const NOW = 1_800_000_000_000;
  const HUB_NMEA = [{id: 'ovi_gps_h', type: 'gps_source', gpsSource: 'nmea', gpsViaHub: true}];
  it.each<[string, string, unknown[], number, string]>([
    ['this device’s location, 20 s old', 'phone', [], 20000, 'Holding'],
    ['this device’s location, 3 min old', 'phone', [], 180000, 'No recent fix'],
    ['the hub’s NMEA, 2 min old', 'nmea', HUB_NMEA, 120000, 'Holding'],
    ['the hub’s NMEA, 4 min old', 'nmea', HUB_NMEA, 240000, 'No recent fix'],
    ['the hub’s NMEA, 13 min old', 'nmea', HUB_NMEA, 780000, 'No recent fix'],
  ])('%s reads %s on the card, the screen and the dashboard line', (_what, src, devices, age, expected) => {
    localStorage.setItem('lt_unit', 'metric');
    localStorage.setItem('lt_devices', JSON.stringify(devices));
    saveAnchorConfig({...HERE, radiusM: 30, armedTs: NOW - 20 * 60000, src});
    writeVesselLocation({...HERE, acc: 5, ts: NOW - age, src: src as 'nmea'});
    const clock = () => NOW;
    const {unmount} = render(<AnchorCard clock={clock} />);
    expect(document.querySelector('.watch-card h2 .status-chip')?.textContent).toBe(expected);
    const alert = screen.queryByText("⚠️ No recent fix — the alarm can't see the vessel move. Check the GPS source.");
    expect(alert !== null).toBe(expected !== 'Holding');
    unmount();
    const screenView = render(<AnchorWatchScreen onExit={() => {}} clock={clock} />);
    expect(badge()).toBe(expected);
    screenView.unmount();
    render(<AnchorLine clock={clock} />);
    expect(document.querySelector('.anchor-line')?.textContent).toContain(
      expected === 'Holding'
        ? 'Anchor watch: Holding · 0 m from the anchor'
        : "no recent fix — it can't see the vessel move",
    );
    localStorage.removeItem('lt_unit');
  });

  // The hub's verdict (or an unbounded accuracy) keeps a fix out of the watch's sight: the screens
  // go by the fix the watch judged, and its age, never by the untrusted one as current.
  it.each([
    ['a judged fix 20 s old, an untrusted one far out since', 'Holding', 20000, 200],
    ['a judged fix 3 min old, an untrusted one at the anchor since', 'No recent fix', 180000, 0],
  ])('%s reads %s', (_what, expected, judgedAge, untrustedOut) => {
    localStorage.setItem('lt_unit', 'metric');
    saveAnchorConfig({...HERE, radiusM: 30, armedTs: NOW - 20 * 60000, src: 'phone'});
    installAudioRecorder();
    const host = startAnchorAlarmHost({clock: () => NOW, engine: {notify: () => {}}});
    writeVesselLocation({...HERE, acc: 5, ts: NOW - judgedAge, src: 'phone'});
    const untrusted = {lat: HERE.lat + untrustedOut / M_PER_DEG, lon: HERE.lon, ts: NOW - 1000, src: 'phone'} as const;
    writeVesselLocation({...untrusted, acc: 5, unreliable: true});
    render(<AnchorCard clock={() => NOW} />);
    expect(document.querySelector('.watch-card h2 .status-chip')?.textContent).toBe(expected);
    expect(screen.getByText(expected === 'Holding' ? '0 m' : /^0 m/)).toBeTruthy();
    host.stop();
    localStorage.removeItem('lt_unit');
  });

  it('names another source beside the one it judges, and judges only its own', () => {
    localStorage.setItem('lt_unit', 'metric');
    saveAnchorConfig({...HERE, radiusM: 30, armedTs: NOW - 60000, src: 'phone'});
    installAudioRecorder();
    const host = startAnchorAlarmHost({clock: () => NOW, engine: {notify: () => {}}});
    writeVesselLocation({lat: HERE.lat + 133 / M_PER_DEG, lon: HERE.lon, acc: 5, ts: NOW - 10000, src: 'phone'});
    render(<AnchorCard clock={() => NOW} />);
    // Another source then puts the vessel at the anchor; the watch still judges this device's location.
    act(() => writeVesselLocation({...HERE, acc: 5, ts: NOW - 5000, src: 'nmea'}));
    expect(document.querySelector('.watch-card h2 .status-chip')?.textContent).toBe('Dragging');
    expect(screen.getByText('133 m')).toBeTruthy();
    host.stop();
    expect(
      screen.getByText(
        'NMEA also reports a position, 0 m from the anchor. The watch judges Device location only — re-drop the anchor to watch from NMEA.',
      ),
    ).toBeTruthy();
    localStorage.removeItem('lt_unit');
  });
});
