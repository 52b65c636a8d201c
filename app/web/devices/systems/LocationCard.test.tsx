// The dashboard's position card: where the vessel is at once, its map only once the card is on
// screen and the page idle, or when the frame is touched, so that the first view never waits for
// the map library.

import {act, fireEvent, render, screen} from '@testing-library/react';
import {describe, expect, it, vi} from 'vitest';

import {IDLE_FALLBACK_MS, SHOW_MAP} from '../../ui/map/DeferredMiniMap';
import {MAP_UNAVAILABLE} from '../../ui/map/MiniMap';
import {writeVesselLocation} from '../../vessel/location';
import {LocationCard} from './LocationCard';

const T0 = 1_800_000_000_000;

/** An observer whose element is never on screen, as for a card scrolled out of view. */
class NeverOnScreen {
  observe() {}
  disconnect() {}
}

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
