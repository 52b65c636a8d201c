// The router panel's connected devices on a GL.iNet: blocking one of the vessel's own devices.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {noWait, open, ROUTER, router, setUpGlinetPanel} from '../../testing/routers/glinet_panel';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();

describe('the connected devices', () => {
  it('warns before blocking one of the vessel’s own devices', async () => {
    let blocked = false;
    router.modules.set('clients.get_list', () => ({
      clients: [{mac: 'AA:00:00:00:00:50', ip: '192.168.8.50', type: 0, online: true, blocked}],
    }));
    router.modules.set('clients.block_client', () => {
      blocked = true;
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const clients = await open(user, /^Connected devices/);
    await user.click(await clients.findByRole('button', {name: 'Block Bilge sensor'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      'Bilge sensor is one of your own devices. Blocking it stops it reaching the internet, so its alerts will not get through until you unblock it.',
    );
    await user.click(screen.getByRole('button', {name: 'Block'}));
    await screen.findByText('Blocked from the internet.');
    expect(router.callsOf('clients.block_client')[0]?.params).toEqual({mac: 'aa:00:00:00:00:50', block: true});
  });
});
