// The active vessel profile: switching to another stored vessel, the choice following a change
// made elsewhere, and a new vessel named and made active.

import {act, screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {mountSettings, vessels} from '../../testing/settings_screen';

describe('the active vessel profile', () => {
  it('keeps Switch disabled while the chosen vessel is the active one', async () => {
    vessels('Sea Owl', 'Tern');
    const {user} = mountSettings();
    const choice = screen.getByLabelText('Active Vessel Profile');
    expect(within(choice).getByRole('option', {name: 'Sea Owl (Active)'})).toBeTruthy();
    const button = screen.getByRole('button', {name: 'Switch'}) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    await user.selectOptions(choice, 'v_1');
    expect(button.disabled).toBe(false);
    await user.click(button);
    expect(localStorage.getItem('lt_active_vehicle_id')).toBe('v_1');
  });

  it('puts the vessel choice back on the active vessel when settings change elsewhere', async () => {
    vessels('Sea Owl', 'Tern');
    const {user} = mountSettings();
    const choice = screen.getByLabelText('Active Vessel Profile') as HTMLSelectElement;
    await user.selectOptions(choice, 'v_1');
    act(() => {
      window.dispatchEvent(new Event('settings_updated'));
    });
    expect(choice.value).toBe('v_0');
    expect((screen.getByRole('button', {name: 'Switch'}) as HTMLButtonElement).disabled).toBe(true);
  });

  it('"+ New" makes a named vessel the active one; Cancel makes none', async () => {
    vessels('Sea Owl');
    const {user} = mountSettings();
    await user.click(screen.getByRole('button', {name: '+ New'}));
    await user.click(
      within(screen.getByRole('dialog', {name: 'Add New Vessel'})).getByRole('button', {name: 'Cancel'}),
    );
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(Object.keys(JSON.parse(localStorage.getItem('lt_vehicles') ?? '{}'))).toEqual(['v_0']);

    await user.click(screen.getByRole('button', {name: '+ New'}));
    const dialog = screen.getByRole('dialog', {name: 'Add New Vessel'});
    const create = within(dialog).getByRole('button', {name: 'Create'}) as HTMLButtonElement;
    await user.type(within(dialog).getByPlaceholderText('e.g. Sea Breeze, Second Boat...'), '   ');
    expect(create.disabled).toBe(true);
    await user.type(within(dialog).getByPlaceholderText('e.g. Sea Breeze, Second Boat...'), 'Second Boat ');
    await user.click(create);
    const active = localStorage.getItem('lt_active_vehicle_id') ?? '';
    expect(active).not.toBe('v_0');
    expect(JSON.parse(localStorage.getItem('lt_vehicles') ?? '{}')[active]?.config.lt_vessel_name).toBe('Second Boat');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
