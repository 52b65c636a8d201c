// The hubs' and routers' dashboard tiles over the cloud's live records, on the dashboard with the
// app's own tiles: each one's headline, detail line and level, and a router that is down or a hub
// that stopped reporting shown on the home screen and counted in its chip.

import {act, fireEvent, screen, within} from '@testing-library/react';
import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {seed, show} from '../../testing/dashboard';
import {memoryVessel} from '../../testing/routers/router_cloud';
import {type VesselFeed, vesselFeed} from '../../testing/vessel_feed';
import {formatTime} from '../../vessel/time';
import {provideRouterVessel} from '../vessel_access';
import {resetHubLanAnswer, setHubLanAnswer} from './hub_lan';

const VID = 'v1';
const MIN = 60000;
let feed: VesselFeed;
let undoVessel: () => void;

beforeEach(() => {
  feed = vesselFeed(VID);
  // The tiles read the records of the vessel the router modules see: this one, whatever came before.
  undoVessel = provideRouterVessel(memoryVessel(VID));
});
afterEach(() => {
  undoVessel();
  feed.stop();
  // The tiles still shown hear of it.
  act(() => resetHubLanAnswer());
});

/** The cloud's live records of the vessel's devices, by device id. */
const records = (byId: Record<string, Record<string, unknown>>) =>
  feed.deliver(Object.entries(byId).map(([id, data]) => ({path: `vehicles/${VID}/sensorState/${id}`, data})));

const HUB = {id: 'hub_fake0001', type: 'network_device', name: 'Nav hub', hubRole: true, netAgentEnrolled: true};
const ROUTER = {id: 'ovi_net_r', type: 'network_device', name: 'Mast router', netVendor: 'peplink'};

const tile = (name: string) => screen.getByRole('button', {name});
const texts = (name: string) =>
  [...tile(name).querySelectorAll('.metric-value, .metric-secondary')].map((part) => part.textContent);

describe('the hub and router tiles', () => {
  it.each<[string, Record<string, unknown> | null, string[], string]>([
    ['no report yet', null, ['Not reporting to the cloud yet'], 'none'],
    [
      'online',
      {ts: 0, sim: 'ok', up: '1', carrier: 'Telia', mode: 'LTE', rsrp: -85, wan: 'lte'},
      ['✅ Telia · LTE', 'signal good (-85 dBm) · cellular'],
      'ok',
    ],
    ['its uplink down', {ts: 0, sim: 'ok', up: '0', wan: 'lte'}, ['⚠️ No data connection', 'cellular (down)'], 'warn'],
    ['silent for 7 hours', {ts: -420 * MIN, sim: 'ok', up: '1', wan: 'lte'}, ['⚠️ Not connected'], 'warn'],
  ])('a router with %s', (_name, record, shown, level) => {
    seed([ROUTER], VID);
    show();
    if (record) records({[ROUTER.id]: {...record, ts: Date.now() + (record.ts as number)}});
    expect(texts('Mast router')).toEqual(shown);
    expect(tile('Mast router').className).toContain(`metric-${level}`);
  });

  it.each<[string, Record<string, unknown> | null, string[], string]>([
    ['no report yet', null, ['Waiting for its first report…', 'version unknown'], 'none'],
    [
      'reporting',
      {at: -MIN, version: '1.4.2', update: '1.5.0'},
      ['✅ Online — reporting to the cloud', 'v1.4.2 · Heartbeat reached the cloud 1 min ago · update 1.5.0 available'],
      'ok',
    ],
    [
      'late',
      {at: -6 * MIN, version: '1.4.2'},
      ['⏳ Late check-in — not heard for 6 min', 'v1.4.2 · Heartbeat reached the cloud 6 min ago'],
      'warn',
    ],
    [
      'silent for 7 hours',
      {at: -420 * MIN},
      ['⚠️ Not connected', 'version unknown · Heartbeat reached the cloud 7 h ago'],
      'warn',
    ],
  ])('a hub %s', (_name, record, shown, level) => {
    seed([HUB], VID);
    show();
    if (record) records({[HUB.id]: {...record, at: Date.now() + (record.at as number)}});
    expect(texts('Nav hub')).toEqual(shown);
    expect(tile('Nav hub').className).toContain(`metric-${level}`);
  });

  it('a hub that answered on this network and stopped: said in a few words, since when on the line below', async () => {
    const since = Date.now() - 25000;
    seed([HUB], VID);
    setHubLanAnswer({vid: VID, heardAt: since, answering: false, silentSince: since});
    show();
    records({[HUB.id]: {at: Date.now() - MIN, version: '1.4.2'}});
    expect(texts('Nav hub')).toEqual([
      '⚠️ Not answering',
      `on this network since ${formatTime(since)} · v1.4.2 · Heartbeat reached the cloud 1 min ago`,
    ]);
    expect(tile('Nav hub').className).toContain('metric-warn');
    expect((await screen.findByRole('button', {name: 'Open alerts — Nav hub is not reporting'})).textContent).toBe(
      'Nav hub is not reporting',
    );
  });

  it('show a router that is down and a hub that stopped reporting on the home screen, the hub named in the chip', async () => {
    seed([HUB, ROUTER], VID);
    const onNavigate = vi.fn();
    show([], onNavigate);
    records({
      [HUB.id]: {at: Date.now() - 420 * MIN, version: '1.4.2'},
      [ROUTER.id]: {ts: Date.now(), sim: 'ok', up: '0', wan: 'lte'},
    });
    expect((await screen.findByRole('button', {name: 'Open alerts — Nav hub is not reporting'})).textContent).toBe(
      'Nav hub is not reporting',
    );
    const status = screen.getByRole('region', {name: 'System status'});
    expect(within(status).getAllByText('Attention')).toHaveLength(2);
    fireEvent.click(tile('Mast router'));
    expect(onNavigate).toHaveBeenCalledWith('connectivity');
  });
});
