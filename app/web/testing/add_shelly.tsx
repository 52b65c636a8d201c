// The "Add Shelly Device" dialog's tests' bed: the fake shell (its LAN holds the devices a test
// adds), vessel v1 active, and the dialog open on its first step.

import {fireEvent, render, screen} from '@testing-library/react';
import {vi} from 'vitest';

import {AddShellyDialog} from '../devices/setup/AddShellyDialog';
import {installFakeShell} from './fake_shell';

export function openAddShelly() {
  const shell = installFakeShell();
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  const onClose = vi.fn();
  render(<AddShellyDialog onClose={onClose} />);
  return {shell, onClose};
}

/** The vessel's devices as stored. */
export const storedDevices = () => JSON.parse(localStorage.getItem('lt_devices') ?? '[]') as Record<string, unknown>[];

/** Takes the manual road and asks the device at the address to be configured. */
export function configureByAddress(address: string, password = '') {
  fireEvent.click(screen.getByRole('button', {name: /Existing Device \(Manual IP\)/}));
  fireEvent.change(screen.getByPlaceholderText('e.g. 192.168.1.50'), {target: {value: address}});
  if (password !== '') {
    fireEvent.change(screen.getByPlaceholderText('Leave blank if no auth enabled'), {target: {value: password}});
  }
  fireEvent.click(screen.getByRole('button', {name: 'Configure Device'}));
}

/** Takes the hotspot road to the vessel Wi-Fi step, skipping the check when nothing answers. */
export async function toWifiStep() {
  fireEvent.click(screen.getByRole('button', {name: /Set up via Wi-Fi AP/}));
  fireEvent.click(screen.getByRole('button', {name: '🔌 Check connection'}));
  const next = await screen.findByRole('button', {name: /Connect to vessel Wi-Fi →|Skip check and continue anyway/});
  fireEvent.click(next);
}
