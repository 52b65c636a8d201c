// A position from the computer the front end runs on: one fix, or a watch. This build leaves out
// the phone shells' geolocation road; the desktop on a Mac asks the native side, everything else
// the web view's geolocation.

import {messageOf} from '../base/errors';
import {emitWindowEvent, type VesselLocation} from '../base/events';
import {invokeNative} from '../platform/bridge';
import {desktopOs, isDesktopShell, phonePlatform} from '../platform/hosts';
import {reportedAccuracy} from './location';

export type DevicePosition = Pick<VesselLocation, 'lat' | 'lon' | 'acc' | 'unreliable'>;

export const NO_LOCATION = 'Location is not available on this device.';
const NO_FIX = "Couldn't get a location fix.";

/** The sentence for a failed fix from a geolocation interface. */
export function positionErrorText(error: {code?: number; message?: string}): string {
  const message = error.message ?? '';
  if (error.code === 1 || message.includes('denied'))
    return 'Location permission denied — allow it in system settings.';
  if (error.code === 3 || message.includes('timeout')) return 'Timed out getting a GPS fix — try again outdoors.';
  return `Couldn't get a location fix (${message || 'unknown error'}).`;
}

const onMacDesktop = () => isDesktopShell() && desktopOs() === 'mac';

function fromCoordinates(position: GeolocationPosition): DevicePosition {
  const {latitude, longitude, accuracy} = position.coords;
  return {lat: latitude, lon: longitude, ...reportedAccuracy(accuracy)};
}

function geolocation(): Geolocation | null {
  return 'geolocation' in navigator ? navigator.geolocation : null;
}

export async function getDevicePosition(): Promise<DevicePosition> {
  if (onMacDesktop()) {
    try {
      return await invokeNative('macos_current_position');
    } catch (reason) {
      throw new Error(messageOf(reason, NO_FIX), {cause: reason});
    }
  }
  const geo = geolocation();
  if (!geo) throw new Error(NO_LOCATION);
  return new Promise((resolve, reject) => {
    geo.getCurrentPosition(
      (position) => resolve(fromCoordinates(position)),
      (error) => reject(new Error(positionErrorText(error))),
      {enableHighAccuracy: true, timeout: 15000, maximumAge: 60000},
    );
  });
}

// Why this device's location last failed, for the screens that rely on it: a watch that uses it
// must say when the browser or the system refused it, not carry on as if it were working.
let problem: string | null = null;

function noteProblem(next: string | null): void {
  if (next === problem) return;
  problem = next;
  emitWindowEvent('device_location_changed', next);
}

/** The sentence of this device's last location failure, or null while it works (or was never asked). */
export function deviceLocationProblem(): string | null {
  return problem;
}

/** Calls `onFix` with every new fix until the returned stop function is called. */
export function watchDevicePosition(
  onFix: (fix: DevicePosition) => void,
  onError: (message: string) => void,
): () => void {
  const fixed = (fix: DevicePosition) => {
    noteProblem(null);
    onFix(fix);
  };
  const failed = (message: string) => {
    noteProblem(message);
    onError(message);
  };
  return watchWith(fixed, failed);
}

function watchWith(onFix: (fix: DevicePosition) => void, onError: (message: string) => void): () => void {
  if (onMacDesktop()) {
    // A fix still on its way when the watch stops is dropped: nothing arrives after stop().
    let watching = true;
    const ask = () =>
      getDevicePosition().then(
        (fix) => {
          if (watching) onFix(fix);
        },
        (reason: unknown) => {
          if (watching) onError(messageOf(reason, 'watch failed'));
        },
      );
    void ask();
    const timer = setInterval(() => void ask(), 10000);
    return () => {
      watching = false;
      clearInterval(timer);
    };
  }
  const geo = geolocation();
  if (!geo) {
    noteProblem(NO_LOCATION);
    throw new Error(NO_LOCATION);
  }
  const id = geo.watchPosition(
    (position) => onFix(fromCoordinates(position)),
    (error) => onError(positionErrorText(error)),
    {enableHighAccuracy: true, maximumAge: 5000},
  );
  return () => geo.clearWatch(id);
}

/**
 * Whether this host can open the system's location settings. Linux stands where the desktop app's
 * Windows build stood: its native command opens the desktop's location settings.
 */
export function canOpenLocationSettings(): boolean {
  if (phonePlatform() === 'ios') return true;
  const os = desktopOs();
  return isDesktopShell() && (os === 'mac' || os === 'windows' || os === 'linux');
}

export async function openLocationSettings(): Promise<void> {
  await invokeNative('open_os_location_settings');
}

export function isPermissionDenied(message: string): boolean {
  return message.includes('denied');
}
