// The router panel's backup view: nothing yet, then the record the cloud holds once the panel
// opened, then what a section's read adds to it.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {beforeEach, describe, expect, it} from 'vitest';

import {routerBackups} from '../../testing/fake_cloud/routes/router_backups';
import {cloud, noWait, open, ROUTER, router, setUpGlinetPanel, VID} from '../../testing/routers/glinet_panel';
import {BACKUP_FOOTNOTE, buildRouterBackup, forgetOpenedBackups} from '../backup/router_backup';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();
beforeEach(() => forgetOpenedBackups());

describe('the backup view', () => {
  it('shows the cloud’s record once the panel opened, and the LAN a section read adds to it', async () => {
    const apn = {apn: 'iot.example'};
    const record = buildRouterBackup({deviceId: ROUTER.id, model: 'GL-X3000', firmware: '4.5.16', apn}, 1000);
    routerBackups(cloud).set(VID, {[ROUTER.id]: JSON.stringify(record)});
    router.modules.set('lan.get_config_list', () => ({
      config_list: [{name: 'lan', ip: '192.168.8.1', netmask: '255.255.255.0'}],
    }));
    router.modules.set('netmode.get_mode', () => ({mode: 'router'}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} formatTime={(ms) => `at ${ms}`} />);
    expect(screen.getByText('Configuration backup — None yet')).toBeTruthy();
    expect(screen.getByText(BACKUP_FOOTNOTE)).toBeTruthy();
    expect(screen.queryByText(/^Captured at/)).toBeNull();

    await screen.findByText('Configuration backup — APN');
    expect(screen.getByText('Captured at 1000 from GL-X3000 (firmware 4.5.16).')).toBeTruthy();
    expect(screen.getByText('Cellular APN: iot.example')).toBeTruthy();

    await open(user, /^Network/);
    await screen.findByText('Network settings loaded from the router.');
    expect(screen.getByText('Configuration backup — APN, LAN')).toBeTruthy();
    expect(screen.getByText('LAN address: 192.168.8.1')).toBeTruthy();
  });
});
