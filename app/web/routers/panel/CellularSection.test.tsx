// The router panel's cellular section on a GL.iNet: an APN read back as another name, a preset, the
// data plan, the data use and who is using it.

import {render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {resultLineOf} from '../../testing/result_line';
import {
  cloud,
  noWait,
  open,
  ROUTER,
  router,
  setUpGlinetPanel,
  status,
  VID,
  vessel,
} from '../../testing/routers/glinet_panel';
import {readRouterBackup} from '../backup/router_backup';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();

describe('the cellular section', () => {
  it('reads an APN back as another name as not applied, and shows the data use', async () => {
    let apn = 'broadband';
    router.modules.set('modem.get_config', () => ({apn, auth: 'none'}));
    router.modules.set('modem.set_connect', () => {
      apn = 'fast.t-mobile.com';
      return {};
    });
    routersArea(cloud).usage.set(`${VID}/${ROUTER.id}`, {cycle: 0, cellular: 1024, wifi: 2048, wired: 1024});
    const session = (mac: string, ip: string, mb: number) => ({
      mac,
      ip,
      type: 0,
      online: true,
      total_tx: mb * 1048576,
      total_rx: 0,
      total_tx_init: 0,
      total_rx_init: 0,
      online_time: 60,
    });
    router.modules.set('clients.get_list', () => ({
      clients: [session('aa:00:00:00:00:40', '192.168.8.40', 3), session('aa:00:00:00:00:41', '192.168.8.41', 1)],
    }));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const cellular = await open(user, /^Cellular/);
    await screen.findByText('APN loaded from the router.');
    expect(await cellular.findByText('3.0 MB of 4.0 MB (75%) avoided the data plan this cycle.')).toBeTruthy();
    expect(cellular.getByText('192.168.8.40 accounts for 75% of recent traffic on this network.')).toBeTruthy();
    expect(readRouterBackup(ROUTER.id)?.apn).toEqual({apn: 'broadband', auth: 'NONE'});
    await user.click(cellular.getByRole('button', {name: 'Apply APN'}));
    await user.click(screen.getByRole('button', {name: 'Apply'}));
    await waitFor(() =>
      expect(status()).toBe(
        'The router reports APN “fast.t-mobile.com”, not “broadband” — it may still be reconnecting; reload in a moment.',
      ),
    );
    expect(resultLineOf(screen.getByRole('status')).tone).toBe('error');
  });

  it('fills the APN from a preset and keeps the data plan on the router record', async () => {
    router.modules.set('modem.get_config', () => ({apn: 'broadband', auth: 'none'}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const cellular = await open(user, /^Cellular/);
    await screen.findByText('APN loaded from the router.');
    expect(cellular.getByText('Data since the modem last reset: 0 MB')).toBeTruthy();
    await user.selectOptions(cellular.getByLabelText('Preset'), 'T-Mobile (fast.t-mobile.com)');
    expect((cellular.getByLabelText('APN') as HTMLInputElement).value).toBe('fast.t-mobile.com');
    await user.type(cellular.getByLabelText('Data plan (GB per month)'), '1.5');
    await user.type(cellular.getByLabelText('resets on day'), '3');
    await user.click(cellular.getByRole('button', {name: 'Save data plan'}));
    expect(vessel.list[0]).toMatchObject({netDataLimitMb: 1536, netDataCycleDay: 3});
  });
});
