// The router panel's restarts: the router and the modem, each only after its warning.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {noWait, ROUTER, router, setUpGlinetPanel} from '../../testing/routers/glinet_panel';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();

describe('the restarts', () => {
  it('restarts the modem after the warning', async () => {
    router.modules.set('modem.reboot_modem', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByRole('button', {name: 'Restart modem'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      '⚠️ Restarting the modem drops cellular for ~30 seconds (Wi-Fi and LAN stay up).',
    );
    await user.click(screen.getByRole('button', {name: 'Yes, restart modem'}));
    await screen.findByText('Modem restarting — cellular drops for ~30 seconds.');
    expect(router.callsOf('modem.reboot_modem')[0]?.params).toEqual({bus: '1-1.2'});
  });

  it('reboots the router only once the member confirms the warning', async () => {
    router.modules.set('system.reboot', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByRole('button', {name: 'Reboot'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      '⚠️ Rebooting the router takes the whole vessel network down for a minute or two.',
    );
    await user.click(screen.getByRole('button', {name: 'Cancel'}));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(router.callsOf('system.reboot')).toEqual([]);
    await user.click(screen.getByRole('button', {name: 'Reboot'}));
    await user.click(screen.getByRole('button', {name: 'Yes, reboot'}));
    await screen.findByText('Rebooting — the router will be back in a minute or two.');
    expect(router.callsOf('system.reboot')).toHaveLength(1);
  });
});
