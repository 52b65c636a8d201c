// The confirmation of a device's type: asked outright for a device of no known kind, its name's
// example following the type chosen, and a blank name giving way to the type.

import {fireEvent, screen} from '@testing-library/react';
import {expect, it} from 'vitest';

import {configureByAddress, openAddShelly, storedDevices} from '../../testing/add_shelly';
import {FakeShelly} from '../../testing/fake_shelly';

it('asks the type of a device of no known kind and names it by the type when left blank', async () => {
  const {shell} = openAddShelly();
  shell.lan.add('10.77.0.52', new FakeShelly({id: 'shellygadget-dd', app: 'Gadget', model: 'SNXX-0000'}).device);
  configureByAddress('10.77.0.52');
  const type = (await screen.findByLabelText('Sensor type (please confirm)')) as HTMLSelectElement;
  expect([...type.options].map((o) => o.textContent)).toEqual([
    'High Power Sensor (120v/240v)',
    'Low Power Sensor (10-26v)',
    'Flood Sensor',
    'Environmental (Temp / Humidity)',
    'Switch / Relay (fan, lights, fridge)',
  ]);
  expect(screen.queryByText(/We identified this device/)).toBeNull();
  expect(screen.getByPlaceholderText('e.g. Bilge Flood Sensor')).toBeTruthy();
  fireEvent.change(type, {target: {value: 'Low Power Sensor'}});
  expect(screen.getByPlaceholderText('e.g. House Battery')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', {name: 'Add Device'}));
  // Nobody signed in: no alert destination could be written, and the dialog says so.
  expect(await screen.findByText('Device added — not armed yet')).toBeTruthy();
  expect(screen.getByText(/^Sign in so the app can give the device its alert destinations/)).toBeTruthy();
  expect(storedDevices()).toEqual([expect.objectContaining({role: 'Low Power Sensor', name: 'Low Power Sensor'})]);
  expect(screen.queryByText(/Reconnect this computer/)).toBeNull();
});
