// The units, temperature and time zone: each choice stored, the temperature that matches the units
// named by them, and a stored zone the platform does not list still shown.

import {screen} from '@testing-library/react';
import {expect, it} from 'vitest';

import {mountSettings, vessels} from '../../testing/settings_screen';

it('stores each choice, and "Match units" names the unit the units give', async () => {
  vessels('Sea Owl');
  localStorage.setItem('lt_unit', 'metric');
  const {user} = mountSettings();
  const temperature = screen.getByLabelText('Temperature') as HTMLSelectElement;
  expect(temperature.options[0]?.textContent).toBe('Match units (°C)');
  await user.selectOptions(screen.getByLabelText('Units'), 'imperial');
  expect(localStorage.getItem('lt_unit')).toBe('imperial');
  expect(temperature.options[0]?.textContent).toBe('Match units (°F)');
  await user.selectOptions(temperature, 'c');
  expect(localStorage.getItem('lt_temp_unit')).toBe('c');
  await user.selectOptions(screen.getByLabelText('Time Zone'), 'Pacific/Auckland');
  expect(localStorage.getItem('lt_tz')).toBe('Pacific/Auckland');
});

it('keeps a stored zone the platform does not list, first', () => {
  vessels('Sea Owl');
  localStorage.setItem('lt_tz', 'Mars/Olympus_Mons');
  mountSettings();
  const zone = screen.getByLabelText('Time Zone') as HTMLSelectElement;
  expect(zone.value).toBe('Mars/Olympus_Mons');
  expect(zone.options[0]?.value).toBe('Mars/Olympus_Mons');
});
