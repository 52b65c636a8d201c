// The vessel sync's tests' bed for one test file: the fake cloud and its feed, laid anew before
// each test, the services start-up wires in as mocks, and the sync mounted for ann with its banner
// on a clock the test moves. A vessel "Sea Owl" the cloud holds and this device knew.

import {act, render} from '@testing-library/react';
import type {ReactNode} from 'react';
import {afterAll, afterEach, beforeAll, beforeEach, type Mock, vi} from 'vitest';

import {FeedProvider} from '../cloud/feed/FeedProvider';
import {VEHICLE_DEFAULT_CONFIG} from '../vessel/config_keys';
import {SyncBanner} from '../vessel/SyncBanner';
import {dismissSyncNotice} from '../vessel/sync_notice';
import {useVesselSync} from '../vessel/use_vessel_sync';
import {createLocalVehicle, forgetPageCreates} from '../vessel/vehicle_manager';
import {writeBase} from '../vessel/vessel_keys';
import {provideVesselServices} from '../vessel/vessel_services';
import {ACCOUNTS} from './fake_cloud/accounts';
import {FakeCloud} from './fake_cloud/server';
import {ManualClock} from './manual_clock';

export let cloud: FakeCloud;
let options: {workerBase: string; getIdToken: () => Promise<string>};
const getIdToken = async () => ACCOUNTS.ann.idToken;

type VidCall = (vid: string) => void;
/** What the sync asked of the services start-up wires in: the secrets fetched, the hub refreshed. */
export let services: {fetchVesselSecrets: Mock<VidCall>; refreshHub: Mock<VidCall>};

export function layVesselSync(): void {
  let unprovide: () => void;
  beforeAll(async () => {
    cloud = await FakeCloud.start();
    options = {workerBase: cloud.origin, getIdToken};
  });
  afterAll(() => cloud.close());
  beforeEach(() => {
    cloud.reset();
    services = {fetchVesselSecrets: vi.fn<VidCall>(), refreshHub: vi.fn<VidCall>()};
    unprovide = provideVesselServices(services);
  });
  afterEach(() => {
    unprovide();
    forgetPageCreates();
    dismissSyncNotice();
  });
}

function Sync({clock}: {clock: ManualClock}) {
  useVesselSync({uid: 'ann', email: ACCOUNTS.ann.email, cloud: options, clock});
  return <SyncBanner />;
}

export function mount(clock = new ManualClock()) {
  const wrapper = ({children}: {children: ReactNode}) => (
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken} clock={clock}>
      {children}
    </FeedProvider>
  );
  const view = render(<Sync clock={clock} />, {wrapper});
  const advance = (ms: number) => act(() => clock.advance(ms));
  return {...view, clock, advance};
}

/** "Add my own boat": the vessel made here, as the chooser makes it. */
export function create(name: string, type: string): string {
  let vid = '';
  act(() => {
    vid = createLocalVehicle(name, type);
  });
  return vid;
}

export const VID = 'v_sea0owl01';
export const PATH = `vehicles/${VID}`;
export const calls = (path: string) => cloud.calls.filter((c) => c.path === path);
export const configCalls = () => calls(`/api/vehicles/${VID}/config`);

export function seedVessel(values: Record<string, unknown> = {}) {
  cloud.documents.seed(PATH, {
    ...VEHICLE_DEFAULT_CONFIG,
    lt_vessel_name: 'Sea Owl',
    configRev: 3,
    allowedUsers: ['ann'],
    owner: 'ann',
    members: {ann: {role: 'coowner', email: 'ann@example.test'}},
    ...values,
  });
}

/** This device knew the vessel at revision 3 and changed some values since (offline). */
export function knownHere(base: Record<string, string>, local: Record<string, string>) {
  const values = {...VEHICLE_DEFAULT_CONFIG, lt_vessel_name: 'Sea Owl', ...base};
  localStorage.setItem('lt_vehicles', JSON.stringify({[VID]: {id: VID, config: values}}));
  localStorage.setItem('lt_active_vehicle_id', VID);
  for (const [key, value] of Object.entries({...values, ...local})) localStorage.setItem(key, value);
  writeBase(VID, {rev: 3, values});
}
