// The router panel's Wi-Fi section on a GL.iNet: a short key, renaming a main network, transmit power.

import {render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {noWait, open, ROUTER, router, setUpGlinetPanel, status} from '../../testing/routers/glinet_panel';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();

describe('the Wi-Fi section', () => {
  it('refuses a 7-character Wi-Fi key without sending it', async () => {
    router.modules.set('wifi.get_config', () => ({
      res: [{device: 'radio0', band: '5g', ifaces: [{name: 'wlan0', ssid: 'Boat', enabled: true, guest: false}]}],
    }));
    router.modules.set('wifi.set_config', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const wifi = await open(user, /^Wi-Fi$/);
    await user.type(await wifi.findByLabelText('New password for Boat'), 'seven77');
    await user.click(wifi.getByRole('button', {name: 'Apply to Boat'}));
    expect(status()).toBe('Wi-Fi passwords must be at least 8 characters.');
    expect(router.callsOf('wifi.set_config')).toEqual([]);
    await user.type(wifi.getByLabelText('New password for Boat'), '8');
    await user.click(wifi.getByRole('button', {name: 'Apply to Boat'}));
    await user.click(screen.getByRole('button', {name: 'Change it'}));
    await screen.findByText('Wi-Fi updated.');
    expect(router.callsOf('wifi.set_config')[0]?.params).toMatchObject({iface_name: 'wlan0', key: 'seven778'});
  });

  it('asks before renaming a main network, and sends only what changed', async () => {
    router.modules.set('wifi.get_config', () => ({
      res: [{device: 'radio0', band: '5g', ifaces: [{name: 'wlan0', ssid: 'Boat', enabled: true, guest: false}]}],
    }));
    router.modules.set('wifi.set_config', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const wifi = await open(user, /^Wi-Fi$/);
    const name = await wifi.findByLabelText('Name of Boat');
    await user.clear(name);
    await user.type(name, 'Kestrel');
    await user.click(wifi.getByLabelText('Hidden'));
    await user.click(wifi.getByRole('button', {name: 'Apply to Boat'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      "⚠️ Changing this network's name disconnects everything using it — including this app, if you are on this Wi-Fi. You may need to rejoin.",
    );
    await user.click(screen.getByRole('button', {name: 'Change it'}));
    await screen.findByText('Wi-Fi updated.');
    expect(router.callsOf('wifi.set_config')[0]?.params).toEqual({iface_name: 'wlan0', ssid: 'Kestrel', hidden: true});
  });

  it('changes a radio’s transmit power in the form the router reports it', async () => {
    const radios = [
      {device: 'radio0', band: '2g', txpower: 20 as number | string, ifaces: []},
      {device: 'radio1', band: '5g', txpower: 'max' as number | string, ifaces: []},
    ];
    router.modules.set('wifi.get_config', () => ({res: radios}));
    router.modules.set('wifi.set_config', (params) => {
      const {device, txpower} = params as {device: string; txpower: number | string};
      const radio = radios.find((r) => r.device === device);
      if (radio) radio.txpower = txpower;
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const wifi = await open(user, /^Wi-Fi$/);
    const dbm = await wifi.findByLabelText('Transmit power of 2g (dBm)');
    expect((dbm as HTMLInputElement).value).toBe('20');
    await user.clear(dbm);
    await user.type(dbm, '12.5');
    await user.click(wifi.getByRole('button', {name: 'Apply transmit power'}));
    expect(status()).toBe('Enter the transmit power as a whole number of dBm, such as 20.');
    expect(router.callsOf('wifi.set_config')).toEqual([]);
    await user.clear(dbm);
    await user.type(dbm, '15');
    await user.click(wifi.getByRole('button', {name: 'Apply transmit power'}));
    await screen.findByText('Wi-Fi updated.');

    await user.selectOptions(wifi.getByLabelText('Transmit power of 5g'), 'low');
    await user.click(wifi.getByRole('button', {name: 'Apply transmit power'}));
    await waitFor(() => expect(router.callsOf('wifi.set_config')).toHaveLength(2));
    expect(router.callsOf('wifi.set_config').map((c) => c.params)).toEqual([
      {device: 'radio0', txpower: 15},
      {device: 'radio1', txpower: 'low'},
    ]);
    // Read back as set: nothing is left to apply.
    await waitFor(() => expect(wifi.queryByRole('button', {name: 'Apply transmit power'})).toBeNull());
  });
});
