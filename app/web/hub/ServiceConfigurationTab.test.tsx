// The Hub Service page's Configuration tab against a hub on the virtual LAN: the address this app
// reaches the hub at.

import {screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {layHubScreens, showHubServicePage} from '../testing/hub_screens';

layHubScreens();

describe('the Configuration tab', () => {
  it('a port of “abc” becomes 8722', async () => {
    showHubServicePage();
    await userEvent.click(await screen.findByRole('tab', {name: 'Configuration'}));
    await userEvent.type(screen.getByLabelText('Hub address'), '192.168.8.44');
    await userEvent.type(screen.getByLabelText('Hub port'), 'abc');
    await userEvent.click(screen.getByRole('button', {name: 'Use this address'}));
    expect(await screen.findByText('✓ Looking for a hub at the new address…')).toBeTruthy();
    expect(localStorage.getItem('lt_hub_host')).toBe('192.168.8.44');
    expect(localStorage.getItem('lt_hub_port')).toBe('8722');
  });
});
