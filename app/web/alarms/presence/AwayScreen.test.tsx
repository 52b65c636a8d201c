// The Away screen and card: what the button will do, with and without an anchor watch armed; the
// switch to Away and back to Aboard with its sentence and the radius kept for next time; the
// offer of this device's location when the vessel has no position source.

import {fireEvent, render, screen} from '@testing-library/react';
import {beforeEach, describe, expect, it} from 'vitest';

import {writeVesselLocation} from '../../vessel/location';
import {saveAnchorConfig} from '../anchor_watch/anchor_config';
import {AwayModeCard} from './AwayModeCard';
import {AwayScreen} from './AwayScreen';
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
