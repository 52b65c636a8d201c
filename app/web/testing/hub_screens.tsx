// The hub screens' tests' bed for one test file: the fake cloud holding the vessel, the fake shell
// with the background service installed and running, and a hub on the virtual LAN at this
// computer's address, signed to the vessel and knowing the owner's stored key, for a co-owner;
// laid anew before each test. The bindings below are live: each test sees its own.

import {act, render} from '@testing-library/react';
import {afterAll, beforeAll, beforeEach, expect, vi} from 'vitest';

import {HubCard} from '../hub/HubCard';
import {HubServicePage} from '../hub/HubServicePage';
import type {HubServiceStatus} from '../platform/native_commands';
import type {VesselDevice} from '../vessel/vehicle_manager';
import {FakeCloud} from './fake_cloud/server';
import {FakeHub} from './fake_hub';
import {installFakeShell} from './fake_shell';
import {setPageVisibility} from './page_visibility';

export const VID = 'v_boat00001';
export let cloud: FakeCloud;
export let shell: ReturnType<typeof installFakeShell>;
export let hub: FakeHub;
/** What the shell answers about the background service; a test may change it before showing a screen. */
export let service: HubServiceStatus;
export let opts: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

export function layHubScreens(): void {
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());

  beforeEach(() => {
    cloud.reset();
    cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_is_owner', '1');
    localStorage.setItem(`lt_hub_key_${VID}`, 'k-ann');
    shell = installFakeShell();
    shell.lan.selfAddresses = [];
    service = {
      supported: true,
      installed: true,
      running: true,
      auto_start: true,
      auto_start_note: '',
      auto_start_off_blocked: '',
      start_blocked: '',
      detail: '',
    };
    shell.answer('hub_service_status', () => service);
    hub = new FakeHub({vid: VID, token: 'dtok', name: 'Nav hub'});
    hub.keys.set('k-ann', 'owner');
    shell.lan.add('127.0.0.1:8722', hub.device);
    opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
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
