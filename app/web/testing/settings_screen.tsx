// The Settings screen's tests' bed: vessels stored on this device (the first one active), the
// screen mounted for a signed-out person, and the Vessel tab mounted alone for ann over the fake
// cloud, laid anew before each test. The cloud binding is live: each test sees its own.

import {render} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach} from 'vitest';

import {SettingsScreen} from '../settings/SettingsScreen';
import {readSettingsRecord} from '../settings/settings_record';
import {VesselTab} from '../settings/VesselTab';
import {ACCOUNTS} from './fake_cloud/accounts';
import {FakeCloud} from './fake_cloud/server';

/** Stores one vessel per name, v_0, v_1, …, and makes v_0 the active one, the user a co-owner of it. */
export function vessels(...names: string[]) {
  const map = Object.fromEntries(names.map((name, i) => [`v_${i}`, {id: `v_${i}`, config: {lt_vessel_name: name}}]));
  localStorage.setItem('lt_vehicles', JSON.stringify(map));
  localStorage.setItem('lt_active_vehicle_id', 'v_0');
  localStorage.setItem('lt_vessel_name', names[0] ?? '');
  localStorage.setItem('lt_my_role', 'coowner');
}

export const mountSettings = (props: Partial<Parameters<typeof SettingsScreen>[0]> = {}) => ({
  user: userEvent.setup(),
  ...render(<SettingsScreen user={null} fetchLatest={async () => null} {...props} />),
});

export let cloud: FakeCloud;

export function laySettingsCloud(): void {
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(() => cloud.reset());
}

/** The cloud options of ann's calls. */
export const annCloud = () => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken});

/** The Vessel tab alone for ann, over the vessels stored here, v_0 active. */
export function mountVesselTab(props: Partial<Parameters<typeof VesselTab>[0]> = {}) {
  const user = userEvent.setup();
  render(
    <VesselTab
      record={readSettingsRecord()}
      setField={() => undefined}
      vehicles={JSON.parse(localStorage.getItem('lt_vehicles') ?? '{}')}
      activeId="v_0"
      uid="ann"
      email="ann@example.test"
      account={null}
      cloudDoc={undefined}
      listLoaded
      cloud={annCloud()}
      {...props}
    />,
  );
  return user;
}
