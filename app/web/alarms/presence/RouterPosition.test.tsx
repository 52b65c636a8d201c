// A vessel whose only GPS is its router: the watch screens take the router for the vessel's
// position source, as the position poller does, and none of them says the vessel has none.

import {render, screen} from '@testing-library/react';
import {beforeEach, describe, expect, it} from 'vitest';

import {writeVesselLocation} from '../../vessel/location';
import {UnderwayScreen} from '../trips/UnderwayScreen';
import {VoyageHistoryCard} from '../trips/VoyageHistoryCard';
import {AwayScreen} from './AwayScreen';
import {NO_GPS_TITLE} from './texts';

const ROUTER = {
  id: 'ovi_net_r',
  type: 'network_device',
  name: 'Router',
  netVendor: 'cradlepoint',
  netProvidesGps: true,
};

beforeEach(() => {
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('lt_is_owner', '1');
  localStorage.setItem('lt_devices', JSON.stringify([ROUTER]));
  writeVesselLocation({lat: 50, lon: -4, ts: Date.now(), src: 'cradlepoint'});
});

describe('a vessel whose only GPS is its router', () => {
  it.each([
    ['the Away screen', () => <AwayScreen onExit={() => {}} />, /^Watches for the vessel moving/],
    ['the Underway screen', () => <UnderwayScreen onExit={() => {}} />, /^Underway Mode keeps this screen on/],
    ['the voyage card', () => <VoyageHistoryCard />, /^Record this passage as a track/],
  ])('%s offers to watch from it, and does not say there is no GPS source', (_name, Screen, offered) => {
    render(<Screen />);
    expect(screen.getAllByText(offered).length).toBeGreaterThan(0);
    expect(screen.queryByText(NO_GPS_TITLE)).toBeNull();
  });
});
