// The Account view's mobile number, refused or saved to the account.

import {screen, waitFor} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {cloud, layAccountCloud, mountAccountScreen} from '../testing/account_screen';
import {notNanpNumber} from './mobile_number';

layAccountCloud();
const mount = mountAccountScreen;

describe('the mobile number', () => {
  it('refuses a number of 16 digits after the code and saves a valid one to the account', async () => {
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: 'Add'}));
    await user.type(screen.getByLabelText('Mobile number'), '1234567890123456{Enter}');
    expect(screen.getByRole('alert').textContent).toBe('That doesn’t look like a valid number.');
    await user.clear(screen.getByLabelText('Mobile number'));
    await user.type(screen.getByLabelText('Mobile number'), '555 123 4567{Enter}');
    await waitFor(() =>
      expect(cloud.documents.peek('ann', 'users/ann')?.contact).toMatchObject({mobile: '+15551234567'}),
    );
    expect(screen.getByText('+1 5551234567')).toBeTruthy();
  });

  it('refuses a national number under another country’s code, and shows the number a code goes to as it is saved', async () => {
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: 'Add'}));
    // Under the default +1, a British mobile as written at home is no number of the US or Canada.
    await user.type(screen.getByLabelText('Mobile number'), '07700 900123{Enter}');
    expect(screen.getByRole('alert').textContent).toBe(notNanpNumber('07700 900123'));
    expect(
      (cloud.documents.peek('ann', 'users/ann')?.contact as {mobile?: string} | undefined)?.mobile,
    ).toBeUndefined();
    // Its country chosen, the trunk 0 goes.
    await user.selectOptions(screen.getByLabelText('Country code'), '+44');
    await user.click(screen.getByRole('button', {name: 'Save'}));
    await waitFor(() =>
      expect(cloud.documents.peek('ann', 'users/ann')?.contact).toMatchObject({mobile: '+447700900123'}),
    );
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('+44 7700900123')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Verify'}));
    expect(await screen.findByText('Code sent to +44 7700900123.')).toBeTruthy();
  });
});
