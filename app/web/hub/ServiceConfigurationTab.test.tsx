// The Hub Service page's Configuration tab against a hub on the virtual LAN: the address this app
// reaches the hub at, and a port there is no such thing as refused beside its field.

import {fireEvent, screen} from '@testing-library/react';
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

  it.each(['99999', '0', '-1', '80.5'])(
    'refuses the port %s beside the field and keeps the address in use',
    async (typed) => {
      showHubServicePage();
      await userEvent.click(await screen.findByRole('tab', {name: 'Configuration'}));
      const port = screen.getByLabelText('Hub port') as HTMLInputElement;
      fireEvent.change(port, {target: {value: typed}});
      expect(screen.getByRole('alert').textContent).toMatch(
        /^\S+ (is out of range|isn’t a whole number) — enter a whole/,
      );
      expect(port.value).toBe(typed);
      expect(screen.getByRole('button', {name: 'Use this address'})).toHaveProperty('disabled', true);
      expect(localStorage.getItem('lt_hub_port')).toBeNull();
    },
  );
});
