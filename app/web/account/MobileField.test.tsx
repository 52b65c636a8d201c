// The Account view's mobile number, refused or saved to the account.

import {screen, waitFor} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {cloud, layAccountCloud, mountAccountScreen} from '../testing/account_screen';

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
});
