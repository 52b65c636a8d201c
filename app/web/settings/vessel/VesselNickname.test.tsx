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
    expect(localStorage.getItem('lt_vessel_name')).toBe('Sea Owl');
    await user.type(field, 'Tern');
    expect(localStorage.getItem('lt_vessel_name')).toBe('Tern');
    await user.click(screen.getByRole('button', {name: 'Save'}));
    expect(screen.getByText('Tern')).toBeTruthy();
    expect(screen.queryByLabelText('Vessel Nickname')).toBeNull();
  });

  it('keeps the last name while the field is empty, and says a name is needed', async () => {
    vessels('Sea Owl', 'Tern');
    const {user} = mountSettings();
    await user.click(screen.getByRole('button', {name: 'Edit'}));
    await user.clear(screen.getByLabelText('Vessel Nickname'));
    expect(localStorage.getItem('lt_vessel_name')).toBe('Sea Owl');
    expect(screen.getByText('Enter a name — the vessel keeps its last one until you do.')).toBeTruthy();
    expect(screen.getByRole('button', {name: 'Save'}).hasAttribute('disabled')).toBe(true);
    expect(screen.getByRole('option', {name: 'Sea Owl (Active)'})).toBeTruthy();
  });

  it('holds a name of 60 characters and says so when the limit is reached', async () => {
    vessels('Sea Owl');
    const {user} = mountSettings();
    await user.click(screen.getByRole('button', {name: 'Edit'}));
    const field = screen.getByLabelText('Vessel Nickname');
    await user.clear(field);
    await user.type(field, 'x'.repeat(59));
    expect(screen.queryByText('That is the limit: 60 characters.')).toBeNull();
    await user.type(field, 'yz');
    expect(localStorage.getItem('lt_vessel_name')).toBe(`${'x'.repeat(59)}y`);
    expect(screen.getByText('That is the limit: 60 characters.')).toBeTruthy();
  });

  it('a change made elsewhere reaches the open screen', async () => {
    vessels('Sea Owl');
    mountSettings();
    localStorage.setItem('lt_vessel_name', 'Renamed');
    window.dispatchEvent(new Event('settings_updated'));
    expect(await screen.findByText('Renamed')).toBeTruthy();
  });

  it('on the demo vessel offers no rename, units or zone, and says it is read-only', () => {
    localStorage.setItem('lt_vehicles', JSON.stringify({'demo-vehicle': {id: 'demo-vehicle', config: {}}}));
    localStorage.setItem('lt_active_vehicle_id', 'demo-vehicle');
    localStorage.setItem('lt_vessel_name', 'Demo Boat');
    localStorage.setItem('lt_my_role', 'coowner');
    mountSettings();
    expect(screen.queryByRole('button', {name: 'Edit'})).toBeNull();
    expect(screen.getAllByText('The demo vessel is read-only.').length).toBeGreaterThanOrEqual(2);
    expect((screen.getByRole('combobox', {name: /^Units/}) as HTMLSelectElement).disabled).toBe(true);
    expect((screen.getByRole('combobox', {name: /^Time Zone/}) as HTMLSelectElement).disabled).toBe(true);
  });

  it('names an unnamed vessel so', () => {
    vessels('');
    mountSettings();
    expect(screen.getByText('Unnamed Vessel')).toBeTruthy();
  });
});
