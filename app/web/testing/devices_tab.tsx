// The Devices tab's tests' bed: a vessel holding the given devices in storage, and the settings
// screen opened on that tab with a user ready to act.

import {render} from '@testing-library/react';
import userEvent from '@testing-library/user-event';

import {SettingsScreen} from '../settings/SettingsScreen';

export function vessel(devices: unknown[]) {
  localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
  // The user is a co-owner unless a test says otherwise.
  localStorage.setItem('lt_my_role', 'coowner');
  localStorage.setItem('lt_active_vehicle_id', 'v_1');
  localStorage.setItem('lt_devices', JSON.stringify(devices));
}

export const mountDevicesTab = () => ({
  user: userEvent.setup(),
  ...render(<SettingsScreen user={null} tab="devices" fetchLatest={async () => null} />),
});
