// The router panel's remote actions: a reboot sent through the router's agent while the router
// cannot be reached is queued for its next check-in.

import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {cloud, HOST, ROUTER, setUpGlinetPanel, shell, VID} from '../../testing/routers/glinet_panel';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();

describe('remote actions', () => {
  it('queues a reboot for the router’s next check-in when it cannot be reached', async () => {
    shell.lan.remove(HOST);
    const enrolled = {...ROUTER, netAgentEnrolled: true};
    const user = userEvent.setup();
    render(<RouterPanel device={enrolled} canChange />);
    const section = within(screen.getByText('Remote actions').closest('details') as HTMLElement);
    await user.click(section.getByRole('button', {name: 'Reboot router'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      'Takes the whole vessel network down for a minute or two. It runs as soon as the router can be reached.',
    );
    await user.click(screen.getByRole('button', {name: 'Yes, send'}));
    await screen.findByText(
      'Queued — reboot router will run when the router next checks in (usually within a few minutes).',
    );
    expect(routersArea(cloud).queued).toEqual([{vid: VID, deviceId: ROUTER.id, cmd: 'reboot'}]);
  });
});
