// The vessel's nickname: stored on each keystroke, and a change made elsewhere shown.

import {screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {mountSettings, vessels} from '../../testing/settings_screen';

describe('the vessel nickname', () => {
  it('stores the nickname on each change; Save only closes the field', async () => {
    vessels('Sea Owl');
    const {user} = mountSettings();
    await user.click(screen.getByRole('button', {name: 'Edit'}));
    const field = screen.getByLabelText('Vessel Nickname');
    await user.clear(field);
    expect(localStorage.getItem('lt_vessel_name')).toBe('');
    await user.type(field, 'Tern');
    expect(localStorage.getItem('lt_vessel_name')).toBe('Tern');
    await user.click(screen.getByRole('button', {name: 'Save'}));
    expect(screen.getByText('Tern')).toBeTruthy();
    expect(screen.queryByLabelText('Vessel Nickname')).toBeNull();
  });

  it('a change made elsewhere reaches the open screen', async () => {
    vessels('Sea Owl');
    mountSettings();
    localStorage.setItem('lt_vessel_name', 'Renamed');
    window.dispatchEvent(new Event('settings_updated'));
    expect(await screen.findByText('Renamed')).toBeTruthy();
  });

  it('names an unnamed vessel so', () => {
    vessels('');
    mountSettings();
    expect(screen.getByText('Unnamed Vessel')).toBeTruthy();
  });
});
