// The Account view's API tokens: one place for a vessel's token, the Integrations card, reached
// from here; tokens once made here are listed shortened and revoked.

import {screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {onWindowEvent} from '../base/events';
import {layAccountCloud, mountAccountScreen} from '../testing/account_screen';

layAccountCloud();
const mount = mountAccountScreen;

describe('API tokens', () => {
  it('sends the person to the vessel’s Integrations card, and offers no token that nothing checks', async () => {
    const opened: unknown[] = [];
    const stop = onWindowEvent('navigate_view', (view) => opened.push(view));
    try {
      const {user} = mount();
      expect(screen.queryByRole('button', {name: 'Generate'})).toBeNull();
      expect(screen.queryByText(/Validation goes live/)).toBeNull();
      await user.click(screen.getByRole('button', {name: 'Open Integrations'}));
      expect(opened).toEqual(['notifications']);
    } finally {
      stop();
    }
  });

  it('lists a token made here before shortened, and revokes it', async () => {
    const token = `ovik_${'ab12'.repeat(12)}`;
    localStorage.setItem('sh_api_tokens', JSON.stringify([{token, label: 'Home Assistant', createdAt: 1}]));
    const {user} = mount();
    expect(screen.getByText(`${token.slice(0, 9)}…${token.slice(-4)}`)).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Revoke'}));
    expect(JSON.parse(localStorage.getItem('sh_api_tokens') ?? '')).toEqual([]);
  });
});
