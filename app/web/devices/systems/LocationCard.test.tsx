// The dashboard's position card: where the vessel is at once, its map only once the card is on
// screen and the page idle, or when the frame is touched, so that the first view never waits for
// the map library; it follows the routers' live cloud records and warns while the always-on GPS
// sources have gone without a fix, with or without a position to show; a fix the watches cannot
// trust says so.

import {act, fireEvent, render, screen} from '@testing-library/react';
import {describe, expect, it, onTestFinished, vi} from 'vitest';

import {vesselFeed} from '../../testing/vessel_feed';
import {IDLE_FALLBACK_MS, SHOW_MAP} from '../../ui/map/DeferredMiniMap';
import {MAP_UNAVAILABLE} from '../../ui/map/MiniMap';
import {writeVesselLocation} from '../../vessel/location';
import {LocationCard} from './LocationCard';

const VID = 'v_boat00001';

const T0 = 1_800_000_000_000;

/** An observer whose element is never on screen, as for a card scrolled out of view. */
class NeverOnScreen {
  observe() {}
  disconnect() {}
}

describe('the always-on GPS check', () => {
  it('names each source whose router is up without a fix, and clears once two have one', async () => {
    const feed = vesselFeed(VID);
    onTestFinished(() => feed.stop());
    localStorage.setItem('lt_active_vehicle_id', VID);
    localStorage.setItem(
      'lt_devices',
      JSON.stringify([
        {id: 'ovi_net_bow0000001', type: 'network_device', name: 'Bow router'},
        {id: 'ovi_net_mast000001', type: 'network_device', name: 'Mast router'},
        {id: 'ovi_gps_bow0000001', type: 'gps_source', name: 'Bow GPS', gpsRouterId: 'ovi_net_bow0000001'},
        {id: 'ovi_gps_mast000001', type: 'gps_source', name: 'Mast GPS', gpsRouterId: 'ovi_net_mast000001'},
      ]),
    );
    render(<LocationCard />);
    expect(screen.getByText('No position yet. Add a GPS source in Settings → Devices.')).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();

    const bow = `vehicles/${VID}/sensorState/ovi_net_bow0000001`;
    const mast = `vehicles/${VID}/sensorState/ovi_net_mast000001`;
    feed.deliver([
      {path: bow, data: {ts: 1, gpsFix: '0'}},
      {path: mast, data: {ts: 1, extra: {gpsFix: '0'}}},
    ]);
    expect((await screen.findByRole('status')).textContent).toBe(
      '⚠️ No always-on GPS source has a fix.Bow GPS: Router up, no GPS fixMast GPS: Router up, no GPS fix',
    );

    feed.deliver([
      {path: bow, data: {ts: 2, gpsFix: '1'}},
      {path: mast, data: {ts: 2, extra: {gpsFix: '0'}}},
    ]);
    expect((await screen.findByText('⚠️ Only one always-on GPS source has a fix.')).parentElement?.textContent).toBe(
      '⚠️ Only one always-on GPS source has a fix.Mast GPS: Router up, no GPS fix',
    );

    feed.deliver([
      {path: bow, data: {ts: 3, gpsFix: '1'}},
      {path: mast, data: {ts: 3, gpsFix: '1'}},
    ]);
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('the position card', () => {
  it('shows the position at once and the map once the page is idle', async () => {
    writeVesselLocation({lat: 50.1, lon: -4.2, ts: T0 - 60_000, src: 'nmea'});
    vi.useFakeTimers();
    render(<LocationCard now={() => T0} />);
    expect(screen.getByText('NMEA · 1 min ago')).toBeTruthy();
    act(() => vi.advanceTimersByTime(IDLE_FALLBACK_MS - 1));
    expect(screen.getByRole('button', {name: SHOW_MAP})).toBeTruthy();
    expect(screen.queryByText(MAP_UNAVAILABLE)).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    vi.useRealTimers();
    // The test's page draws no WebGL: the loaded map says so in its place.
    expect(await screen.findByText(MAP_UNAVAILABLE)).toBeTruthy();
  });

  it('says so beside a fix the watches cannot trust', () => {
    writeVesselLocation({lat: 50.1, lon: -4.2, ts: T0 - 60_000, src: 'nmea', unreliable: true});
    render(<LocationCard now={() => T0} />);
    expect(screen.getByText('NMEA · 1 min ago · fix unreliable')).toBeTruthy();
  });

  it('loads no map for a card that is not on screen until its frame is touched', async () => {
    vi.stubGlobal('IntersectionObserver', NeverOnScreen);
    writeVesselLocation({lat: 50.1, lon: -4.2, ts: T0, src: 'nmea'});
    vi.useFakeTimers();
    render(<LocationCard now={() => T0} />);
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.queryByText(MAP_UNAVAILABLE)).toBeNull();
    vi.useRealTimers();
    fireEvent.pointerDown(screen.getByRole('button', {name: SHOW_MAP}));
    expect(await screen.findByText(MAP_UNAVAILABLE)).toBeTruthy();
  });
});
