// The router panel's cloud reporting outside the desktop app: the key issued, and the manual steps
// with the key masked until asked.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {beforeEach, describe, expect, it} from 'vitest';

import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {removeFakeShell} from '../../testing/fake_shell';
import {cloud, ROUTER, setUpGlinetPanel, vessel} from '../../testing/routers/glinet_panel';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();

describe('outside the desktop app', () => {
  beforeEach(() => removeFakeShell());

  it('issues a key and shows the manual steps with the key masked until asked', async () => {
    const sw = {...ROUTER, netVendor: 'saltwhistler', netModel: 'GL-X750'};
    vessel.list = [sw];
    const user = userEvent.setup();
    render(<RouterPanel device={sw} canChange />);
    await user.click(screen.getByRole('button', {name: 'Connect to cloud'}));
    await screen.findByText('Key issued. Putting it on the router needs the desktop app — the manual steps are below.');
    const token = routersArea(cloud).minted[0]?.token ?? '';
    expect(token).not.toBe('');
    await user.click(screen.getByRole('button', {name: 'Set it up manually instead'}));
    const config = screen.getByLabelText('Agent configuration');
    expect(config.textContent).toContain('DEVICE_TOKEN="••••••••"');
    expect(config.textContent).not.toContain(token);
    expect(screen.getByText(/ssh root@192\.168\.8\.1 'chmod 600/)).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Show the key'}));
    expect(screen.getByLabelText('Agent configuration').textContent).toContain(`DEVICE_TOKEN="${token}"`);
    expect(vessel.list[0]?.netAgentEnrolled).toBe(true);
  });
});
