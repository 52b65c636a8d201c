// The card of a hub-managed router against a hub on the virtual LAN: the reading, an APN mode it
// cannot show, reading the APN on request, an address change, and the reading's lines for a dish and a modem.

import {act, render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {beforeEach, describe, expect, it, vi} from 'vitest';

import {FakeHub} from '../testing/fake_hub';
import {installFakeShell} from '../testing/fake_shell';
import {setPageVisibility} from '../testing/page_visibility';
import {addDevice, getDevices} from '../vessel/vehicle_manager';
import {HubRouterCard, ROUTER_CARD_POLL_MS} from './HubRouterCard';
import {hubRouterReadingLines} from './hub_router_reading';

const VID = 'v_boat00001';
const ID = 'ovi_net_001122334455';
let hub: FakeHub;

beforeEach(() => {
  localStorage.setItem(`lt_hub_key_${VID}`, 'k-ann');
  const shell = installFakeShell();
  hub = new FakeHub({vid: VID, token: 'dtok'});
  hub.keys.set('k-ann', 'owner');
  hub.reachable.set('192.168.0.5', {probe: {model: 'IBR900'}});
  hub.routers = [
    {
      id: ID,
      vendor: 'cradlepoint',
      host: '192.168.0.1',
      pollSecs: 300,
      agentEnrolled: true,
      gpsEnabled: false,
      state: {probe: {model: 'IBR900', firmware: '7.2'}, apn: {mode: 'carrier-default', apn: ''}},
    },
  ];
  shell.lan.add('127.0.0.1:8722', hub.device);
  addDevice({id: 'hub_fake0001', hubRole: true});
  addDevice({id: ID, type: 'network_device', netVendor: 'cradlepoint', netHost: '192.168.0.1', netManagedBy: 'hub'});
  addDevice({id: 'ovi_gps_1', type: 'gps_source', gpsRouterId: ID, gpsHost: '192.168.0.1'});
});

const card = () =>
  render(
    <HubRouterCard device={getDevices()[1] as never} canChange cloud={{vid: VID, getIdToken: async () => null}} />,
  );

describe('the hub router card', () => {
  it('shows the hub’s reading and says when it cannot show the APN, with Apply off', async () => {
    card();
    expect(
      await screen.findByText(
        "Managed by the vessel's hub — it signs in, reads this router every 5 min and reports for it.",
      ),
    ).toBeTruthy();
    expect(
      await screen.findByText(
        "The router's APN is set to “carrier-default”, which this panel cannot show. Change it on the router itself.",
      ),
    ).toBeTruthy();
    expect((screen.getByRole('button', {name: 'Apply'}) as HTMLButtonElement).disabled).toBe(true);
  });

  it('reads the hub’s list only while the page is shown, and once when it is shown again', async () => {
    const lists = () => hub.requests.filter((r) => r.method === 'GET' && r.path === '/api/hub/routers').length;
    vi.useFakeTimers({toFake: ['setInterval', 'clearInterval']});
    card();
    await vi.waitFor(() => expect(lists()).toBe(1));
    act(() => setPageVisibility('hidden'));
    act(() => vi.advanceTimersByTime(20 * ROUTER_CARD_POLL_MS));
    expect(vi.getTimerCount()).toBe(0);
    act(() => setPageVisibility('visible'));
    await vi.waitFor(() => expect(lists()).toBe(2));
    act(() => vi.advanceTimersByTime(ROUTER_CARD_POLL_MS));
    await vi.waitFor(() => expect(lists()).toBe(3));
  });

  it('reads the APN on request: a manual name fills the form, a mode it cannot show turns Apply off', async () => {
    hub.apn = {mode: 'manual', apn: 'vzwinternet'};
    card();
    await screen.findByText(/which this panel cannot show/);
    await userEvent.click(screen.getByRole('button', {name: 'Read APN'}));
    expect(await screen.findByText('✓ APN read from the router.')).toBeTruthy();
    expect((screen.getByLabelText('APN name') as HTMLInputElement).value).toBe('vzwinternet');
    expect((screen.getByRole('button', {name: 'Apply'}) as HTMLButtonElement).disabled).toBe(false);
    expect(hub.requests.filter((r) => r.path === '/api/hub/routers' && r.method === 'POST').map((r) => r.body)).toEqual(
      [JSON.stringify({action: 'apn', id: ID})],
    );

    hub.apn = {mode: 'sim-profile', apn: ''};
    await userEvent.click(screen.getByRole('button', {name: 'Read APN'}));
    expect(
      await screen.findByText(
        "✗ The router's APN is set to “sim-profile”, which this panel cannot show. Change it on the router itself.",
      ),
    ).toBeTruthy();
    expect((screen.getByRole('button', {name: 'Apply'}) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a new address moves the router and its position source', async () => {
    card();
    await screen.findByText(/Managed by the vessel's hub/);
    const address = screen.getByLabelText('Router address');
    await userEvent.clear(address);
    await userEvent.type(address, '192.168.0.5');
    await userEvent.click(screen.getByRole('button', {name: 'Save address'}));
    expect(await screen.findByText('✓ Address saved — the hub signed in at the new address.')).toBeTruthy();
    expect(getDevices().map((d) => d.netHost ?? d.gpsHost)).toEqual([undefined, '192.168.0.5', '192.168.0.5']);
  });
});

describe('the reading', () => {
  it('of a modem with a fix', () => {
    const lines = hubRouterReadingLines(
      {
        gpsEnabled: true,
        gpsSupported: 'yes',
        state: {
          modem: {rsrp: -92, carrier: 'Vodafone', mode: 'LTE', sinr: 12, sim: 'ok', txBytes: 2e6, rxBytes: 3e6},
          wan: {wan: 'cellular', up: true},
          fix: {lat: 50.123456, lon: -4.2},
        },
      },
      'peplink',
    );
    expect(lines.slice(1)).toEqual([
      '▂▄▆ · Vodafone · LTE · RSRP -92 dBm · SINR 12 dB',
      'Internet: cellular · 5 MB since the modem last reset',
      'GPS: fix 50.12346, -4.20000',
    ]);
  });

  it('of a dish that will not share its position, and of nothing read yet', () => {
    const dish = hubRouterReadingLines(
      {gpsEnabled: true, state: {dish: {signalPct: 90}, gpsEnabled: false}},
      'starlink',
    );
    expect(dish[0]).toBe("Managed by the vessel's hub — it reads this dish and reports for it.");
    expect(dish.at(-1)).toMatch(/^GPS: requested, but the dish will not share its position/);
    expect(hubRouterReadingLines({gpsEnabled: false}, 'cradlepoint').slice(1)).toEqual([
      'No read yet — the hub reads it on its next pass.',
      'GPS: off',
    ]);
  });
});
