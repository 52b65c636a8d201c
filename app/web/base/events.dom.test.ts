import {describe, expect, it, vi} from 'vitest';

import {
  emitSettingsUpdated,
  emitSettingsUpdatedFromCloud,
  emitVesselPosition,
  emitWindowEvent,
  isSyncingCloud,
  onVesselPosition,
  onWindowEvent,
} from './events';

describe('window events', () => {
  it('delivers a plain event and one with a detail to their listeners only', () => {
    const settings = vi.fn();
    const navigate = vi.fn();
    const stopSettings = onWindowEvent('settings_updated', settings);
    const stopNavigate = onWindowEvent('navigate_view', navigate);
    emitWindowEvent('navigate_view', 'anchor_watch');
    emitSettingsUpdated();
    stopSettings();
    stopNavigate();
    emitSettingsUpdated();
    emitWindowEvent('navigate_view', 'hub');
    expect(settings.mock.calls).toEqual([[undefined]]);
    expect(navigate.mock.calls).toEqual([['anchor_watch']]);
  });

  it('hands a position of the vessel to its own listeners, with the fix, apart from settings', () => {
    const positions = vi.fn();
    const settings = vi.fn();
    const stops = [onVesselPosition(positions), onWindowEvent('settings_updated', settings)];
    const fix = {lat: 50, lon: -4, acc: 5, ts: 7, src: 'nmea'} as const;
    emitVesselPosition(fix);
    emitSettingsUpdated();
    for (const stop of stops) stop();
    emitVesselPosition({...fix, ts: 8});
    expect(positions.mock.calls).toEqual([[fix]]);
    expect(settings).toHaveBeenCalledTimes(1);
  });

  it('speaks the events by their names, so that listeners outside the front end hear them', () => {
    const heard: string[] = [];
    window.addEventListener('cloud_sync_error', (e) => heard.push((e as CustomEvent<string>).detail));
    emitWindowEvent('cloud_sync_error', 'Could not reach the server.');
    expect(heard).toEqual(['Could not reach the server.']);
  });
});

describe('the syncing flag', () => {
  it('is set only while a change from the cloud is announced', () => {
    const seen: boolean[] = [];
    const stop = onWindowEvent('settings_updated', () => seen.push(isSyncingCloud()));
    emitSettingsUpdated();
    emitSettingsUpdatedFromCloud();
    emitSettingsUpdated();
    stop();
    expect(seen).toEqual([false, true, false]);
    expect(window.__is_syncing_cloud).toBe(false);
  });

  it('is cleared even when a listener throws', () => {
    const stop = onWindowEvent('settings_updated', () => {
      throw new Error('screen failed');
    });
    const reported = vi.fn((e: ErrorEvent) => e.preventDefault());
    window.addEventListener('error', reported);
    try {
      emitSettingsUpdatedFromCloud();
    } finally {
      stop();
      window.removeEventListener('error', reported);
    }
    expect(isSyncingCloud()).toBe(false);
  });

  it('stays set when a cloud change is announced while another is', () => {
    const seen: boolean[] = [];
    let nested = false;
    const stop = onWindowEvent('settings_updated', () => {
      seen.push(isSyncingCloud());
      if (!nested) {
        nested = true;
        emitSettingsUpdatedFromCloud();
        seen.push(isSyncingCloud());
      }
    });
    emitSettingsUpdatedFromCloud();
    stop();
    expect(seen).toEqual([true, true, true]);
    expect(isSyncingCloud()).toBe(false);
  });
});
