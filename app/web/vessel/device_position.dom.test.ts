import {afterEach, describe, expect, it, vi} from 'vitest';
import {onWindowEvent} from '../base/events';
import {loadShellClient} from '../platform/bridge';
import {installFakeShell} from '../testing/fake_shell';
import {
  canOpenLocationSettings,
  deviceLocationProblem,
  getDevicePosition,
  isPermissionDenied,
  openLocationSettings,
  positionErrorText,
  watchDevicePosition,
} from './device_position';

// Far above the normal case: the first call loads the shell's client module.
const SLOW = {timeout: 10000};

const AGENTS = {
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15',
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36',
  linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15',
  other: 'Mozilla/5.0 (X11; FreeBSD amd64)',
};

function setAgent(agent: string): void {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
}

function setGeolocation(geolocation: Partial<Geolocation> | undefined): void {
  if (geolocation === undefined) {
    vi.spyOn(window, 'navigator', 'get').mockReturnValue({userAgent: navigator.userAgent} as Navigator);
  } else {
    Object.defineProperty(navigator, 'geolocation', {value: geolocation, configurable: true});
  }
}

const fix = (latitude: number, longitude: number, accuracy: number) =>
  ({coords: {latitude, longitude, accuracy}, timestamp: 0}) as GeolocationPosition;

afterEach(() => {
  vi.restoreAllMocks();
  delete (navigator as {geolocation?: unknown}).geolocation;
});

describe('positionErrorText', () => {
  it.each([
    [{code: 1, message: ''}, 'Location permission denied — allow it in system settings.'],
    [{code: 2, message: 'User denied Geolocation'}, 'Location permission denied — allow it in system settings.'],
    [{code: 3, message: ''}, 'Timed out getting a GPS fix — try again outdoors.'],
    [{code: 2, message: 'timeout expired'}, 'Timed out getting a GPS fix — try again outdoors.'],
    [{code: 2, message: 'Position unavailable'}, "Couldn't get a location fix (Position unavailable)."],
    [{code: 2, message: ''}, "Couldn't get a location fix (unknown error)."],
  ])('%j reads %s', (error, text) => {
    expect(positionErrorText(error)).toBe(text);
    expect(isPermissionDenied(text)).toBe(text.includes('permission denied'));
  });
});

describe('getDevicePosition', () => {
  it("asks the web view's geolocation on the Linux desktop, with the fix options", async () => {
    setAgent(AGENTS.linux);
    const shell = installFakeShell();
    const getCurrentPosition = vi.fn(
      (ok: PositionCallback, _fail?: PositionErrorCallback | null, _options?: PositionOptions) =>
        ok(fix(59.3, 18.1, 12)),
    );
    setGeolocation({getCurrentPosition});
    await expect(getDevicePosition()).resolves.toEqual({lat: 59.3, lon: 18.1, acc: 12});
    expect(getCurrentPosition.mock.calls[0]?.[2]).toEqual({
      enableHighAccuracy: true,
      timeout: 15000,
      maximumAge: 60000,
    });
    expect(shell.calls).toEqual([]);
  });

  it('turns a refusal into the permission sentence', async () => {
    setGeolocation({
      getCurrentPosition: (_ok, fail) => fail?.({code: 1, message: 'denied'} as GeolocationPositionError),
    });
    await expect(getDevicePosition()).rejects.toThrow('Location permission denied — allow it in system settings.');
  });

  it('fails plainly where there is no geolocation', async () => {
    setGeolocation(undefined);
    await expect(getDevicePosition()).rejects.toThrow('Location is not available on this device.');
    expect(() =>
      watchDevicePosition(
        () => {},
        () => {},
      ),
    ).toThrow('Location is not available on this device.');
  });

  it('asks the native side on a Mac desktop and passes its sentence on', async () => {
    setAgent(AGENTS.mac);
    const shell = installFakeShell();
    shell.answer('macos_current_position', () => ({lat: 1.5, lon: 2.5, acc: 30}));
    await expect(getDevicePosition()).resolves.toEqual({lat: 1.5, lon: 2.5, acc: 30});
    shell.answer('macos_current_position', () => {
      throw 'Location Services are off.';
    });
    await expect(getDevicePosition()).rejects.toThrow('Location Services are off.');
    shell.answer('macos_current_position', () => {
      throw '';
    });
    await expect(getDevicePosition()).rejects.toThrow("Couldn't get a location fix.");
  });
});

describe('watchDevicePosition', () => {
  it('watches through the web view and stops', () => {
    const clearWatch = vi.fn();
    const watchPosition = vi.fn(
      (ok: PositionCallback, fail?: PositionErrorCallback | null, _options?: PositionOptions) => {
        ok(fix(1, 2, 3));
        fail?.({code: 2, message: ''} as GeolocationPositionError);
        return 7;
      },
    );
    setGeolocation({watchPosition, clearWatch});
    const fixes: unknown[] = [];
    const errors: string[] = [];
    const stop = watchDevicePosition(
      (f) => fixes.push(f),
      (e) => errors.push(e),
    );
    stop();
    expect(fixes).toEqual([{lat: 1, lon: 2, acc: 3}]);
    expect(errors).toEqual(["Couldn't get a location fix (unknown error)."]);
    expect(watchPosition.mock.calls[0]?.[2]).toEqual({enableHighAccuracy: true, maximumAge: 5000});
    expect(clearWatch).toHaveBeenCalledWith(7);
  });

  it('keeps a refusal for the screens that rely on it, until a fix comes', () => {
    const answers: [PositionCallback, PositionErrorCallback | null | undefined][] = [];
    setGeolocation({
      watchPosition: (ok: PositionCallback, fail?: PositionErrorCallback | null) => answers.push([ok, fail]),
      clearWatch: () => {},
    });
    const told: (string | null)[] = [];
    const unlisten = onWindowEvent('device_location_changed', (problem) => told.push(problem));
    const stop = watchDevicePosition(
      () => {},
      () => {},
    );
    answers[0]?.[1]?.({code: 1, message: 'User denied Geolocation'} as GeolocationPositionError);
    expect(deviceLocationProblem()).toBe('Location permission denied — allow it in system settings.');
    answers[0]?.[0](fix(1, 2, 3));
    expect(deviceLocationProblem()).toBeNull();
    expect(told).toEqual(['Location permission denied — allow it in system settings.', null]);
    stop();
    unlisten();
  });

  it('asks the Mac desktop at once and every 10 s', async () => {
    // Loaded before the clock is faked, so that the first ask is not still loading when it moves.
    await loadShellClient();
    vi.useFakeTimers();
    try {
      setAgent(AGENTS.mac);
      const shell = installFakeShell();
      let n = 0;
      shell.answer('macos_current_position', () => ({lat: ++n, lon: 0}));
      const fixes: number[] = [];
      const stop = watchDevicePosition(
        (f) => fixes.push(f.lat),
        () => {},
      );
      await vi.advanceTimersByTimeAsync(20000);
      stop();
      await vi.advanceTimersByTimeAsync(20000);
      expect(fixes).toEqual([1, 2, 3]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('delivers nothing after stop, not even a fix or failure that was already on its way', async () => {
    setAgent(AGENTS.mac);
    const shell = installFakeShell();
    const pending: {resolve: (fix: {lat: number; lon: number}) => void; reject: (why: string) => void}[] = [];
    shell.answer('macos_current_position', () => new Promise((resolve, reject) => pending.push({resolve, reject})));
    const heard: unknown[] = [];
    const stop = watchDevicePosition(
      (fix) => heard.push(fix),
      (message) => heard.push(message),
    );
    await vi.waitFor(() => expect(pending).toHaveLength(1), SLOW);
    stop();
    pending[0]?.resolve({lat: 1, lon: 2});
    const second = watchDevicePosition(
      (fix) => heard.push(fix),
      (message) => heard.push(message),
    );
    await vi.waitFor(() => expect(pending).toHaveLength(2), SLOW);
    second();
    pending[1]?.reject('Location Services are off.');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(heard).toEqual([]);
  });
});

describe('the location settings', () => {
  it.each([
    ['mac', true, true],
    ['windows', true, true],
    ['linux', true, true],
    ['other', true, false],
    ['linux', false, false],
  ] as const)('on %s (desktop shell %s) can be opened: %s', (os, desktop, can) => {
    setAgent(AGENTS[os]);
    if (desktop) installFakeShell();
    expect(canOpenLocationSettings()).toBe(can);
  });

  it('are opened by the native command', async () => {
    const shell = installFakeShell();
    await openLocationSettings();
    expect(shell.calls).toEqual([{command: 'open_os_location_settings', args: {}}]);
  });
});
