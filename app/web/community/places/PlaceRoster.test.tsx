// A place's roster: who belongs there, which of them is the user's vessel and which the admins,
// each boat's photo and card line as the user's vessel sees them, and a dock's slips, which its
// admins edit.

import {screen, waitFor, within} from '@testing-library/react';
import {beforeEach, describe, expect, it} from 'vitest';

import type {JsonRecord} from '../../base/json';
import {bayDock, cloud, layHomePortCloud, mountPlace} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {profilesState} from '../../testing/fake_cloud/routes/profiles';
import {standInObjectUrls} from '../../testing/object_urls';
import {readPlace} from './place_model';

layHomePortCloud();

const {blobs, revoked} = standInObjectUrls();

beforeEach(() => {
  cloud.documents.seed('marinas/m1', {name: 'Bay', vehicleIds: ['v1', 'v2', 'v3']});
});

const dock = (more: JsonRecord) =>
  bayDock({vehicleIds: ['v1', 'v2'], names: {v1: 'Tern', v2: 'Petrel'}, slips: {v2: 'B4'}, ...more});
const row = (name: string) => screen.getByText(name).parentElement as HTMLElement;

describe('the roster', () => {
  it('a place without boats says so', () => {
    mountPlace(readPlace('marina', 'm1', {name: 'Bay'}), 'roster');
    expect(screen.getByText('No boats yet.')).toBeTruthy();
  });

  it('marks the user’s vessel and the admins, names boats without a place name, never by id, and reports only others', () => {
    localStorage.setItem('lt_vehicles', JSON.stringify({v1: {id: 'v1', config: {lt_vessel_name: 'Sea Owl'}}}));
    mountPlace(readPlace('marina', 'm1', {name: 'Bay', vehicleIds: ['v1', 'v7'], adminVids: ['v7']}), 'roster');
    expect(
      screen.getByText('2 vessels belong here. The board shows who has announced arriving or leaving.'),
    ).toBeTruthy();
    expect(screen.queryByText('v1')).toBeNull();
    expect(screen.queryByText('v7')).toBeNull();
    expect(within(row('Sea Owl')).getByText('your vessel')).toBeTruthy();
    expect(within(row('Sea Owl')).queryByText('admin')).toBeNull();
    expect(within(row('Sea Owl')).queryByRole('button', {name: 'Report'})).toBeNull();
    expect(within(row('A boat without a public name')).getByText('admin')).toBeTruthy();
    expect(within(row('A boat without a public name')).getByRole('button', {name: 'Report'})).toBeTruthy();
  });
});

describe('photos and card lines', () => {
  const place = readPlace('marina', 'm1', {
    name: 'Bay',
    vehicleIds: ['v1', 'v2', 'v3'],
    names: {v1: 'Tern', v2: 'Petrel', v3: 'Skua'},
  });

  it('shows each boat’s photo and card line as the user’s vessel sees them', async () => {
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9]);
    const state = profilesState(cloud);
    state.profiles.set('v1', {publicName: 'Tern', vesselType: 'sloop'});
    state.profiles.set('v2', {publicName: 'Petrel', vesselType: 'trawler', loa: '34 ft', homePort: 'Newport'});
    state.photos.set('v2', {contentType: 'image/jpeg', bytes: jpeg});
    const {view} = mountPlace(place, 'roster');
    expect(
      screen.getByText('3 vessels belong here. The board shows who has announced arriving or leaving.'),
    ).toBeTruthy();

    await screen.findByText('trawler · 34 ft · Newport');
    const img = await waitFor(() => {
      const found = row('Petrel').querySelector('img');
      expect(found).not.toBeNull();
      return found as HTMLImageElement;
    });
    const blob = blobs.get(img.getAttribute('src') ?? '') as Blob;
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(jpeg);
    expect(within(row('Petrel')).getByRole('button', {name: /Report/})).toBeTruthy();

    // The own boat has a card but no photo; a boat whose card cannot be read keeps only its name.
    await screen.findByText('sloop');
    expect(within(row('Tern')).getByText('your vessel')).toBeTruthy();
    for (const name of ['Tern', 'Skua']) {
      expect(row(name).querySelector('img')).toBeNull();
      expect(within(row(name)).getByText('🛥')).toBeTruthy();
    }
    // Only the boat with a photo is asked for one, and always as seen from the user's vessel.
    expect(state.photoReads).toEqual([{vid: 'v2', as: 'v1'}]);

    view.unmount();
    expect(revoked).toEqual([img.getAttribute('src')]);
  });

  it('a photo the cloud will not give leaves the boat’s mark in its place', async () => {
    const state = profilesState(cloud);
    state.profiles.set('v2', {vesselType: 'trawler'});
    state.photos.set('v2', {contentType: 'image/jpeg', bytes: new Uint8Array([1])});
    cloud.failNext('GET /api/vessel/photo', {status: 403, body: {code: 'forbidden', error: 'Not visible.'}});
    mountPlace(place, 'roster');
    await screen.findByText('trawler');
    await waitFor(() => expect(cloud.calls.some((c) => c.path === '/api/vessel/photo')).toBe(true));
    expect(row('Petrel').querySelector('img')).toBeNull();
    expect(within(row('Petrel')).getByText('🛥')).toBeTruthy();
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
