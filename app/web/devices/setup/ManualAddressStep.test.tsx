// The manual road's address step: each way a device at an address can refuse, said on the step,
// which stays open for another try.

import {screen} from '@testing-library/react';
import {expect, it} from 'vitest';

import {configureByAddress, openAddShelly} from '../../testing/add_shelly';
import {FakeShelly} from '../../testing/fake_shelly';
import {resultLineOf} from '../../testing/result_line';
import {PASSWORD_PROTECTED, WRONG_PASSWORD} from './shelly_setup';

it.each([
  ['a locked device asked without its password', 'hunter22', '', PASSWORD_PROTECTED],
  ['a locked device asked with the wrong password', 'hunter22', 'guess', WRONG_PASSWORD],
])('%s says what to do', async (_, lock, typed, sentence) => {
  const {shell} = openAddShelly();
  shell.lan.add('10.77.0.51', new FakeShelly({id: 'shellyplus1pm-cc', app: 'Plus1PM', password: lock}).device);
  configureByAddress('10.77.0.51', typed);
  expect(await screen.findByText(sentence)).toBeTruthy();
  expect(screen.getByRole('button', {name: 'Configure Device'})).toHaveProperty('disabled', false);
});

it('an address where nothing answers says to check it', async () => {
  openAddShelly();
  configureByAddress('10.77.0.99');
  const line = await screen.findByText(/^Error: .*\. Ensure the IP is correct and on your network\.$/);
  expect(resultLineOf(line)).toEqual({tone: 'error', role: 'status'});
  expect(screen.queryByText('Confirm Device Type')).toBeNull();
});
