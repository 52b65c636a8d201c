// The Account view's API tokens, generated and revoked.

import {screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {layAccountCloud, mountAccountScreen} from '../testing/account_screen';

layAccountCloud();
const mount = mountAccountScreen;

describe('API tokens', () => {
  it('generates a labelled token shown shortened, and revokes it', async () => {
    const {user} = mount();
    await user.type(screen.getByLabelText('Token label'), 'Home Assistant{Enter}');
    const stored = JSON.parse(localStorage.getItem('sh_api_tokens') ?? '[]');
    expect(stored).toEqual([
      {token: expect.stringMatching(/^ovik_[0-9a-f]{48}$/), label: 'Home Assistant', createdAt: expect.any(Number)},
    ]);
    const token = stored[0].token as string;
    expect(screen.getByText(`${token.slice(0, 9)}…${token.slice(-4)}`)).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Revoke'}));
    expect(JSON.parse(localStorage.getItem('sh_api_tokens') ?? '')).toEqual([]);
  });
});
