// The router panel's fixed addresses: a refused one never reads as added.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {HOST, noWait, ROUTER, router, setUpGlinetPanel} from '../../testing/routers/glinet_panel';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();

describe('the fixed addresses', () => {
  it('adds a fixed address, and never reads a refused one as added', async () => {
    const binds: {mac: string; ip: string}[] = [];
    router.modules.set('lan.get_config_list', () => ({
      config_list: [{name: 'lan', ip: HOST, netmask: '255.255.255.0'}],
    }));
    router.modules.set('lan.get_static_bind_list', () => ({static_bind_list: binds}));
    router.modules.set('lan.add_static_bind', (params) => {
      const {mac, ip} = params as {mac: string; ip: string};
      if (!ip.startsWith('192.168.8.')) throw new Error('IP address out of range');
      binds.push({mac, ip});
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByText(/^Network/));
    await screen.findByText('Network settings loaded from the router.');
    await user.type(screen.getByLabelText('Device hardware address'), 'AA:BB:CC:00:11:22');
    await user.type(screen.getByLabelText('Device IP address'), '10.0.0.9');
    await user.click(screen.getByRole('button', {name: 'Add fixed address'}));
    await screen.findByText('IP address out of range');
    await user.clear(screen.getByLabelText('Device IP address'));
    await user.type(screen.getByLabelText('Device IP address'), '192.168.8.9');
    await user.click(screen.getByRole('button', {name: 'Add fixed address'}));
    await screen.findByText('Fixed address added.');
    expect(binds).toEqual([{mac: 'aa:bb:cc:00:11:22', ip: '192.168.8.9'}]);
    expect(screen.getByText('aa:bb:cc:00:11:22 — 192.168.8.9')).toBeTruthy();
  });
});
