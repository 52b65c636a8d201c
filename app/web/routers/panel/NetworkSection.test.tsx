// The router panel's network section on a GL.iNet: a LAN move listing the devices it strands.

import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {noWait, open, ROUTER, router, setUpGlinetPanel, vessel} from '../../testing/routers/glinet_panel';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();

describe('the network section', () => {
  it('lists the devices a LAN move would strand before sending it, then moves the router', async () => {
    router.modules.set('lan.get_config_list', () => ({
      config_list: [{name: 'lan', ip: '192.168.8.1', netmask: '255.255.255.0', start: '100', end: '250'}],
    }));
    router.modules.set('netmode.get_mode', () => ({mode: 'router'}));
    router.modules.set('lan.set_config', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const network = await open(user, /^Network/);
    await screen.findByText('Network settings loaded from the router.');
    expect(network.getByText('Router mode: router')).toBeTruthy();
    const ip = network.getByLabelText('Router IP');
    await user.clear(ip);
    await user.type(ip, '10.0.0.1');
    await user.click(network.getByRole('button', {name: 'Apply LAN change…'}));
    const dialog = within(screen.getByRole('alertdialog'));
    expect(dialog.getByText('Bilge sensor — 192.168.8.50')).toBeTruthy();
    expect(router.callsOf('lan.set_config')).toEqual([]);
    await user.click(dialog.getByRole('button', {name: 'Yes, move to 10.0.0.1'}));
    await screen.findByText(/^LAN change sent\. The router is moving to 10\.0\.0\.1/);
    expect(router.callsOf('lan.set_config')[0]?.params).toMatchObject({interface: 'lan', ip: '10.0.0.1'});
    expect(vessel.list[0]?.netHost).toBe('10.0.0.1');
  });
});
