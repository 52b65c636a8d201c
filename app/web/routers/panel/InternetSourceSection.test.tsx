// The router panel's internet source: joining a Wi-Fi network as the uplink and reading the result
// back, and the policy of when the router may take a saved one.

import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {noWait, ROUTER, router, setUpGlinetPanel} from '../../testing/routers/glinet_panel';
import {readRouterBackup} from '../backup/router_backup';
import {RouterPanel} from './RouterPanel';

setUpGlinetPanel();

describe('the internet source', () => {
  it('joins a Wi-Fi network as the internet source and reads the result back', async () => {
    let state = 0;
    router.modules.set('repeater.get_status', () => ({state, ssid: 'Marina'}));
    router.modules.set('repeater.get_saved_ap_list', () => ({res: []}));
    router.modules.set('repeater.get_config', () => ({auto: true}));
    router.modules.set('repeater.connect', () => {
      state = 3;
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByText(/^Internet source/));
    const section = within(screen.getByText(/^Internet source/).closest('details') as HTMLElement);
    await user.type(section.getByLabelText('Network name'), 'Marina');
    await user.type(section.getByLabelText('Network password'), 'harbour1');
    await user.click(section.getByRole('button', {name: 'Join'}));
    await screen.findByText(
      'The router could not join Marina. Check the password, or whether that network needs a sign-in page.',
    );
    expect(router.callsOf('repeater.connect')[0]?.params).toMatchObject({ssid: 'Marina', key: 'harbour1'});
  });

  it('edits when the router may take a saved network as its uplink, and keeps the result in the backup', async () => {
    let config: Record<string, unknown> = {auto: true};
    router.modules.set('repeater.get_status', () => ({state: 0}));
    router.modules.set('repeater.get_saved_ap_list', () => ({res: ['Marina']}));
    router.modules.set('repeater.get_config', () => config);
    router.modules.set('repeater.set_config', (params) => {
      config = {...(params as Record<string, unknown>)};
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByText(/^Internet source/));
    const auto = await screen.findByLabelText('Join saved networks automatically when one is in range');
    expect((auto as HTMLInputElement).checked).toBe(true);
    expect((screen.getByLabelText('Band') as HTMLSelectElement).value).toBe('');
    const save = screen.getByRole('button', {name: 'Save policy'}) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    await user.click(auto);
    await user.selectOptions(screen.getByLabelText('Band'), '5 GHz only');
    await user.click(save);
    await screen.findByText('Updated.');
    expect(router.callsOf('repeater.set_config').map((c) => c.params)).toEqual([{auto: false, lock_band: '5g'}]);
    expect(save.disabled).toBe(true);
    expect(readRouterBackup(ROUTER.id as string)?.uplinkPolicy).toEqual({auto: false, lockBand: '5g'});

    // A router that keeps its band lock when asked for either band: said so, and the form shows what it kept.
    router.modules.set('repeater.set_config', (params) => {
      config = {...config, ...(params as Record<string, unknown>)};
      return {};
    });
    await user.selectOptions(screen.getByLabelText('Band'), 'Either band');
    await user.click(save);
    await screen.findByText('The router did not keep that change — it still reports the setting shown here.');
    expect((screen.getByLabelText('Band') as HTMLSelectElement).value).toBe('5g');
  });
});
