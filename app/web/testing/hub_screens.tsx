// The hub screens' tests' bed for one test file: the hub on the LAN of hub_on_lan.ts, named "Nav
// hub" and knowing the owner's stored key, the background service installed and running, for a
// co-owner; laid anew before each test. The service binding is live: each test sees its own.

import {act, render} from '@testing-library/react';
import {beforeEach, expect, vi} from 'vitest';

import {HubCard} from '../hub/HubCard';
import {HubServicePage} from '../hub/HubServicePage';
import type {HubServiceStatus} from '../platform/native_commands';
import type {VesselDevice} from '../vessel/vehicle_manager';
import {hub, layHubOnLan, opts, shell, VID} from './hub_on_lan';
import {setPageVisibility} from './page_visibility';

/** The background service installed, running and starting with the computer. */
export const RUNNING_SERVICE: HubServiceStatus = {
  supported: true,
  installed: true,
  running: true,
  auto_start: true,
  auto_start_note: '',
  auto_start_off_blocked: '',
  start_blocked: '',
  detail: '',
};

/** What the shell answers about the background service; a test may change it before showing a screen. */
export let service: HubServiceStatus;

export function layHubScreens(): void {
  layHubOnLan({storedKey: 'k-ann', name: 'Nav hub'});
  beforeEach(() => {
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_is_owner', '1');
    service = {...RUNNING_SERVICE};
    shell.answer('hub_service_status', () => service);
  });
}

export const showHubServicePage = () =>
  render(<HubServicePage vesselName="Tern" accountVesselIds={[VID]} onBack={() => {}} cloud={opts} />);

export const showHubCard = (device: VesselDevice = {id: 'hub_fake0001', name: 'Nav hub', hubRole: true}) =>
  render(<HubCard device={device} cloud={opts} />);

/** The screen asks the hub for its status every period while shown, never while hidden, and once when shown again. */
export async function expectAsksOnlyWhileShown(show: () => unknown, periodMs: number): Promise<void> {
  const statusReads = () => hub.requests.filter((request) => request.path === '/api/hub/status').length;
  // Only the repeat is faked: the hub's answers and the waits below keep the real clock.
  vi.useFakeTimers({toFake: ['setInterval', 'clearInterval']});
  show();
  await vi.waitFor(() => expect(statusReads()).toBe(1));
  act(() => vi.advanceTimersByTime(periodMs));
  await vi.waitFor(() => expect(statusReads()).toBe(2));

  act(() => setPageVisibility('hidden'));
  expect(vi.getTimerCount()).toBe(0);
  act(() => vi.advanceTimersByTime(20 * periodMs));

  act(() => setPageVisibility('visible'));
  await vi.waitFor(() => expect(statusReads()).toBe(3));
  expect(vi.getTimerCount()).toBe(1);
}
