// The Home Station: a station link's dialog, and the About section's choice of the vessel's station.

import {render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {beforeEach, describe, expect, it} from 'vitest';

import {onWindowEvent} from '../../base/events';
import {sessionStore} from '../../base/storage';
import {cloud, layHomePortCloud, mountHomePort, TERN as owner} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {CommunityCloud} from '../frame/community_cloud';
import {PENDING_STATION_KEY} from '../profile/start_links';
import {HomeStationLinkDialog, HomeStationSection} from './HomeStation';
import {setHomeStation} from './places_api';

layHomePortCloud();
const STATION = `st_${'B'.repeat(20)}`;
const OTHER = `st_${'C'.repeat(20)}`;

beforeEach(() => {
  const stations = placesState(cloud).stations;
  stations.set(STATION, {stationId: STATION, name: 'North pier', marinaId: 'm1', marinaName: 'Bay'});
  stations.set(OTHER, {stationId: OTHER, name: 'Fuel dock', marinaId: 'm1', marinaName: 'Bay'});
});

describe('a Home Station link', () => {
  it('asks the owner, saves the station and says so', async () => {
    sessionStore.setText(PENDING_STATION_KEY, STATION);
    let announced = 0;
    const off = onWindowEvent('home_station_updated', () => announced++);
    const user = userEvent.setup();
    mountHomePort(<HomeStationLinkDialog vessel={owner} />);
    await screen.findByText('North pier · Bay');
    await user.click(screen.getByRole('button', {name: 'Save'}));
    await screen.findByText('Home Station set for Tern.');
    expect(placesState(cloud).homeStations.get('v1')).toBe(STATION);
    expect(announced).toBe(1);
    off();
    await user.click(screen.getByRole('button', {name: 'Done'}));
    expect(sessionStore.text(PENDING_STATION_KEY)).toBeNull();
  });

  it.each([
    ['a station that cannot be read', `st_${'Z'.repeat(20)}`, null],
    ['the vessel’s own station', STATION, STATION],
  ])('drops %s silently', async (_, station, current) => {
    placesState(cloud).homeStations.set('v1', current);
    sessionStore.setText(PENDING_STATION_KEY, station);
    mountHomePort(<HomeStationLinkDialog vessel={owner} />);
    await waitFor(() => expect(sessionStore.text(PENDING_STATION_KEY)).toBeNull());
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['a member who is not an owner', {...owner, isCoOwner: false}],
    ['the demo vessel', {...owner, vid: 'demo-vehicle', isDemo: true}],
    ['no vessel', {...owner, vid: ''}],
  ])('asks nothing of %s', (_, vessel) => {
    sessionStore.setText(PENDING_STATION_KEY, STATION);
    const asked: string[] = [];
    const fetchFn: typeof fetch = async (input) => {
      asked.push(String(input));
      return new Response('{}');
    };
    render(
      <CommunityCloud.Provider value={{workerBase: cloud.origin, fetchFn}}>
        <HomeStationLinkDialog vessel={vessel} />
      </CommunityCloud.Provider>,
    );
    expect(asked).toEqual([]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the Home Station section', () => {
  it('lists the marina’s stations and changes the vessel’s', async () => {
    placesState(cloud).homeStations.set('v1', STATION);
    const user = userEvent.setup();
    mountHomePort(<HomeStationSection vessel={owner} marina={{id: 'm1', name: 'Bay'}} />);
    await screen.findByText('North pier · Bay');
    await user.click(screen.getByRole('button', {name: 'Change'}));
    expect(((await screen.findByRole('button', {name: 'Save'})) as HTMLButtonElement).disabled).toBe(true);
    await user.click(await screen.findByRole('radio', {name: 'Fuel dock'}));
    await user.click(screen.getByRole('button', {name: 'Save'}));
    await screen.findByText('Home Station set.');
    await screen.findByText('Fuel dock · Bay');
  });

  it('lists the stations of a different marina found by name, and saves one of them', async () => {
    const FAR = `st_${'D'.repeat(20)}`;
    placesState(cloud).stations.set(FAR, {
      stationId: FAR,
      name: 'Harbour office',
      marinaId: 'm2',
      marinaName: 'Harbour',
    });
    placesState(cloud).marinas.push(
      {marinaId: 'm2', name: 'Harbour', vessels: 12},
      {marinaId: 'm3', name: 'Harbourside', vessels: 1},
    );
    const user = userEvent.setup();
    mountHomePort(<HomeStationSection vessel={owner} marina={{id: 'm1', name: 'Bay'}} />);
    await user.click(await screen.findByRole('button', {name: 'Choose'}));
    await screen.findByRole('radio', {name: 'North pier'});
    await user.click(screen.getByRole('button', {name: 'Choose a different marina'}));
    await user.type(screen.getByRole('textbox', {name: 'Marina'}), 'harb');
    await screen.findByRole('button', {name: '⚓ Harbourside · 1 vessel'});
    await user.click(screen.getByRole('button', {name: '⚓ Harbour · 12 vessels'}));
    expect(screen.getByText('Stations at Harbour')).toBeTruthy();
    await user.click(await screen.findByRole('radio', {name: 'Harbour office'}));
    expect(screen.queryByRole('radio', {name: 'North pier'})).toBeNull();
    await user.click(screen.getByRole('button', {name: 'Save'}));
    await screen.findByText('Home Station set.');
    await screen.findByText('Harbour office · Harbour');
    expect(placesState(cloud).homeStations.get('v1')).toBe(FAR);
  });

  it('reads a station that is gone as no longer available', async () => {
    await expect(setHomeStation('v1', `st_${'Z'.repeat(20)}`, {workerBase: cloud.origin})).rejects.toThrow(
      'That station is no longer available.',
    );
  });
});
