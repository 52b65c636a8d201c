// The hotspot step: whether this computer is on the new device's hotspot, and the way on without it.

import {fireEvent, screen} from '@testing-library/react';
import {expect, it} from 'vitest';

import {openAddShelly} from '../../testing/add_shelly';

it('with no device on the hotspot says so, and lets the check be skipped or the road left', async () => {
  openAddShelly();
  fireEvent.click(screen.getByRole('button', {name: /Set up via Wi-Fi AP/}));
  fireEvent.click(screen.getByRole('button', {name: '🔌 Check connection'}));
  expect(
    await screen.findByText('Not connected yet — join the “shelly…” Wi-Fi network above, then check again.'),
  ).toBeTruthy();
  expect(screen.queryByRole('button', {name: 'Connect to vessel Wi-Fi →'})).toBeNull();
  fireEvent.click(screen.getByRole('button', {name: 'Back'}));
  expect(screen.getByText('How would you like to set up your device?')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', {name: /Set up via Wi-Fi AP/}));
  // The step remembers the check it made.
  fireEvent.click(screen.getByRole('button', {name: 'Skip check and continue anyway'}));
  expect(
    screen.getByText('Enter the Wi-Fi details for your Boat/RV network (the device will join this).'),
  ).toBeTruthy();
});
