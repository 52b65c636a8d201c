// The vessel Wi-Fi step: the networks the device sees, the network typed instead, remembering it
// for the vessel, and a hand-over the device never answers.

import {fireEvent, screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {openAddShelly, toWifiStep} from '../../testing/add_shelly';
import {FakeShelly} from '../../testing/fake_shelly';
import {resultLineOf} from '../../testing/result_line';
import {AP_HOST} from './shelly_setup';

const SSID = 'Wi-Fi Network Name (SSID)';

describe('the vessel Wi-Fi step', () => {
  it('lists the networks the device sees with their signal, or takes one typed', async () => {
    const {shell} = openAddShelly();
    shell.lan.add(AP_HOST, new FakeShelly({id: 'shellyflood-bb', app: 'Flood'}).device);
    await toWifiStep();
    expect(screen.getByRole('button', {name: 'Connect & Arm'})).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', {name: '📡 Scan'}));
    const list = (await screen.findByRole('combobox', {name: SSID})) as HTMLSelectElement;
    expect([...list.options].map((o) => o.textContent)).toEqual(['BoatNet (-50 dBm)']);
    expect(list.value).toBe('BoatNet');
    expect(screen.getByRole('button', {name: 'Connect & Arm'})).toHaveProperty('disabled', false);
    fireEvent.click(screen.getByRole('button', {name: 'Enter manually instead'}));
    expect((screen.getByRole('textbox', {name: SSID}) as HTMLInputElement).value).toBe('BoatNet');
  });

  it('says so when the device cannot be reached for a scan', async () => {
    openAddShelly();
    await toWifiStep();
    fireEvent.click(screen.getByRole('button', {name: '📡 Scan'}));
    expect(
      await screen.findByText(
        "Couldn't reach the Shelly. Make sure you're connected to its Wi-Fi AP, then retry — or type the SSID manually.",
      ),
    ).toBeTruthy();
    expect(screen.getByRole('textbox', {name: SSID})).toBeTruthy();
  });

  it('offers to remember a network for a vessel with none saved, and shows the password on asking', async () => {
    openAddShelly();
    await toWifiStep();
    expect(
      screen.getByText('Prefills the next sensor you add, and lets a new router join it automatically.'),
    ).toBeTruthy();
    const remember = screen.getByRole('checkbox', {name: 'Remember this network for this vessel'});
    expect(remember).toHaveProperty('checked', false);
    fireEvent.click(remember);
    expect(remember).toHaveProperty('checked', true);
    const password = screen.getByLabelText('Wi-Fi Password') as HTMLInputElement;
    expect(password.type).toBe('password');
    fireEvent.click(screen.getByRole('button', {name: 'Show password'}));
    expect(password.type).toBe('text');
    expect(screen.getByRole('button', {name: 'Hide password'})).toBeTruthy();
  });

  it('a hand-over nobody answers stops on the step with its sentence in the error tone', async () => {
    openAddShelly();
    await toWifiStep();
    fireEvent.change(screen.getByRole('textbox', {name: SSID}), {target: {value: 'BoatNet'}});
    fireEvent.click(screen.getByRole('button', {name: 'Connect & Arm'}));
    const line = await screen.findByText(/^Error: .*\. Are you connected to the Shelly AP\?$/);
    expect(resultLineOf(line)).toEqual({tone: 'error', role: 'status'});
    expect(screen.getByRole('button', {name: 'Connect & Arm'})).toHaveProperty('disabled', false);
  });

  it('holds a network name of 32 characters and a passphrase of 63, and says so when one is full', async () => {
    openAddShelly();
    await toWifiStep();
    const name = screen.getByRole('textbox', {name: SSID}) as HTMLInputElement;
    const password = screen.getByLabelText('Wi-Fi Password') as HTMLInputElement;
    expect([name.maxLength, password.maxLength]).toEqual([32, 63]);
    fireEvent.change(name, {target: {value: 'n'.repeat(31)}});
    expect(screen.queryByText(/That is the limit/)).toBeNull();
    fireEvent.change(name, {target: {value: 'n'.repeat(32)}});
    expect(screen.getByText('That is the limit: 32 characters.')).toBeTruthy();
    fireEvent.change(password, {target: {value: 'p'.repeat(63)}});
    expect(screen.getByText('That is the limit: 63 characters.')).toBeTruthy();
  });
});
