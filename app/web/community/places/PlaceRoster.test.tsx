// A place's roster: who belongs there, which of them is the user's vessel and which the admins, and
// a dock's slips, which its admins edit.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import type {JsonRecord} from '../../base/json';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {cloud, layHomePortCloud, mountPlace} from '../../testing/home_port';
import {readPlace} from './place_model';

layHomePortCloud();

const dock = (more: JsonRecord) =>
  readPlace('dock', 'd1', {
    dockLabel: 'A dock',
    marinaId: 'm1',
    marinaName: 'Bay',
    vehicleIds: ['v1', 'v2'],
    names: {v1: 'Tern', v2: 'Petrel'},
    slips: {v2: 'B4'},
    ...more,
  });
const row = (name: string) => screen.getByText(name).parentElement as HTMLElement;

describe('the roster', () => {
  it('a place without boats says so', () => {
    mountPlace(readPlace('marina', 'm1', {name: 'Bay'}), 'roster');
    expect(screen.getByText('No boats yet.')).toBeTruthy();
  });

  it('marks the user’s vessel and the admins, names a boat without a name by its id, and reports only others', () => {
    mountPlace(readPlace('marina', 'm1', {name: 'Bay', vehicleIds: ['v1', 'v7'], adminVids: ['v7']}), 'roster');
    expect(
      screen.getByText('2 vessels belong here. The board shows who has announced arriving or leaving.'),
    ).toBeTruthy();
    expect(within(row('v1')).getByText('your vessel')).toBeTruthy();
    expect(within(row('v1')).queryByText('admin')).toBeNull();
    expect(within(row('v1')).queryByRole('button', {name: 'Report'})).toBeNull();
    expect(within(row('v7')).getByText('admin')).toBeTruthy();
    expect(within(row('v7')).getByRole('button', {name: 'Report'})).toBeTruthy();
  });
});

describe('a dock’s slips', () => {
  it('a member sees each boat’s slip and edits none', () => {
    mountPlace(dock({}), 'roster');
    expect(within(row('Petrel')).getByText('B4')).toBeTruthy();
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it.each([
    ['sets a slip', 'Tern', 'A1', 'Slip saved.', {vid: 'v1', dockId: 'd1', vehicleId: 'v1', slip: 'A1'}],
    ['clears one', 'Petrel', '', 'Slip cleared.', {vid: 'v1', dockId: 'd1', vehicleId: 'v2', slip: ''}],
  ])('an admin %s when leaving the field', async (_, boat, typed, said, sent) => {
    const {user} = mountPlace(dock({adminVids: ['v1']}), 'roster');
    const field = screen.getByRole('textbox', {name: `Slip of ${boat}`});
    await user.clear(field);
    if (typed) await user.type(field, ` ${typed} `);
    await user.tab();
    expect((await screen.findByRole('status')).textContent).toBe(said);
    expect(placesState(cloud).sent).toEqual([{op: 'slip', body: sent}]);
  });

  it('a slip left as it was is not sent; a refused one reads as the service gave it', async () => {
    cloud.failNext('POST /api/docks/slip', {status: 403, body: {error: 'Only dock admins set slips.'}});
    const {user} = mountPlace(dock({adminVids: ['v1']}), 'roster');
    const field = screen.getByRole('textbox', {name: 'Slip of Petrel'}) as HTMLInputElement;
    expect(field.value).toBe('B4');
    await user.click(field);
    await user.tab();
    expect(placesState(cloud).sent).toEqual([]);
    await user.type(field, '5');
    await user.tab();
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Only dock admins set slips.'));
  });
});
