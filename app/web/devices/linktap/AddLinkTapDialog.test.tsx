// The LinkTap set-up against fake gateways on the virtual LAN: the search, the typed address, the
// valve record and the vessel's gateway settings, the gateway address field and the readings source.

import {cleanup, render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {FakeHub} from '../../testing/fake_hub';
import {FakeLinkTapGateway} from '../../testing/fake_linktap_gateway';
import {installFakeShell} from '../../testing/fake_shell';
import {getDevices} from '../../vessel/vehicle_manager';
import {AddLinkTapDialog} from './AddLinkTapDialog';
import {GatewayAddressField} from './GatewayAddressField';
import {ReadingsSourcePanel} from './ReadingsSourcePanel';
import {FOUND_NO_VALVES, NO_GATEWAY, nothingAt} from './texts';

let shell: ReturnType<typeof installFakeShell>;

beforeEach(() => {
  shell = installFakeShell();
  localStorage.setItem('lt_active_vehicle_id', 'v_boat00001');
});
afterEach(cleanup);

const gateway = (id: string, valves: [string, string][]) =>
  new FakeLinkTapGateway(
    id,
    valves.map(([v, name]) => ({id: v, name, watering: false})),
  );

async function openAndContinue() {
  render(<AddLinkTapDialog onClose={() => {}} />);
  expect(screen.getByText('First, set up LinkTap')).toBeTruthy();
  await userEvent.click(screen.getByRole('button', {name: 'Already done — continue'}));
}

describe('the Add LinkTap Valve dialog', () => {
  it('finds one gateway behind two addresses, reads its HTML-wrapped reply and adds the chosen valve', async () => {
    const gw = gateway('GW1', [
      ['D1', 'Galley'],
      ['D2', 'Deck shower'],
    ]);
    gw.htmlWrapped = true;
    shell.lan.add('192.168.1.50', gw.device);
    shell.lan.add('192.168.1.51', gw.device);
    await openAndContinue();
    const select = await screen.findByRole('combobox', {name: 'Valve'});
    expect([...(select as HTMLSelectElement).options].map((o) => o.text)).toEqual(['Galley (D1)', 'Deck shower (D2)']);
    await userEvent.selectOptions(select, 'D2');
    await userEvent.type(screen.getByPlaceholderText('Deck shower'), '  Aft shower ');
    await userEvent.click(screen.getByRole('button', {name: 'Add Valve'}));
    expect(screen.getByText('Valve Added!')).toBeTruthy();
    const [valve] = getDevices();
    expect(valve).toEqual({
      id: expect.stringMatching(/^ovi_lt_[0-9a-z]{9}$/),
      type: 'linktap_valve',
      role: 'Fresh Water',
      name: 'Aft shower',
      linktapGatewayId: 'GW1',
      linktapDeviceId: 'D2',
    });
    expect(localStorage.getItem('lt_gateway_id')).toBe('GW1');
    expect(localStorage.getItem('lt_gateway_ip')).toBe('192.168.1.50');
    expect(localStorage.getItem('lt_is_local_polling')).toBe('true');
  });

  it('adding a valve of another gateway keeps the first gateway’s address and id', async () => {
    localStorage.setItem('lt_gateway_ip', '192.168.1.50');
    localStorage.setItem('lt_gateway_id', 'GW1');
    shell.lan.add('192.168.1.70', gateway('GW2', [['D9', 'Bow']]).device);
    await openAndContinue();
    await userEvent.click(await screen.findByRole('button', {name: 'Add Valve'}));
    expect(getDevices()[0]).toMatchObject({name: 'Bow', linktapGatewayId: 'GW2', linktapDeviceId: 'D9'});
    expect(localStorage.getItem('lt_gateway_ip')).toBe('192.168.1.50');
    expect(localStorage.getItem('lt_gateway_id')).toBe('GW1');
  });

  it.each([
    [
      'a co-owner',
      'coowner',
      "The hub was given the gateway's address (192.168.1.50); it asks the gateway for its valves within seconds.",
    ],
    ['a member with control', 'control', null],
  ])(
    'as %s gives the vessel’s hub the gateway’s address it found, or leaves the hub alone',
    async (_who, role, note) => {
      localStorage.setItem('lt_my_role', role);
      localStorage.setItem('lt_hub_key_v_boat00001', 'k-ann');
      const hub = new FakeHub({vid: 'v_boat00001', token: 'dtok'});
      hub.keys.set('k-ann', 'coowner');
      shell.lan.add('127.0.0.1:8722', hub.device);
      localStorage.setItem('lt_devices', JSON.stringify([{id: 'hub_fake0001', type: 'network_device', hubRole: true}]));
      shell.lan.add('192.168.1.50', gateway('GW1', [['D1', 'Galley']]).device);
      await openAndContinue();
      await userEvent.click(await screen.findByRole('button', {name: 'Add Valve'}));
      if (note) expect(await screen.findByText(note)).toBeTruthy();
      else expect(screen.queryByRole('status')).toBeNull();
      expect(hub.linktapHost).toBe(note ? '192.168.1.50' : '');
    },
  );

  it.each([
    ['no hub', [], /It is read and opened through the boat's hub, and this vessel has none yet/],
    ['a hub', [{id: 'hub_fake0001', type: 'network_device', hubRole: true}], /The vessel's hub reads it and opens it/],
  ])(
    'with %s on the vessel says what the added valve can do, never that it is connected',
    async (_c, devices, said) => {
      localStorage.setItem('lt_devices', JSON.stringify(devices));
      shell.lan.add('192.168.1.50', gateway('GW1', [['D1', 'Galley']]).device);
      await openAndContinue();
      await userEvent.click(await screen.findByRole('button', {name: 'Add Valve'}));
      const done = screen.getByText('Valve Added!').parentElement?.textContent ?? '';
      expect(done).toMatch(said);
      expect(done).not.toMatch(/connected/);
    },
  );

  it('says when the gateway has no valves, and when nothing answers, then asks at a typed address', async () => {
    shell.lan.add('192.168.1.50', gateway('GW1', []).device);
    await openAndContinue();
    expect(await screen.findByText(FOUND_NO_VALVES)).toBeTruthy();
    shell.lan.remove('192.168.1.50');
    await userEvent.click(screen.getByRole('button', {name: 'Search again'}));
    expect(await screen.findByText(NO_GATEWAY)).toBeTruthy();
    await userEvent.click(screen.getByRole('button', {name: 'Enter the address'}));
    const field = screen.getByRole('textbox', {name: 'Gateway address'});
    await userEvent.type(field, ' 192.168.1.99 {Enter}');
    expect(await screen.findByText(nothingAt('192.168.1.99'))).toBeTruthy();
    shell.lan.add('192.168.1.99', gateway('GW3', [['D5', '']]).device);
    await userEvent.click(screen.getByRole('button', {name: 'Find valves'}));
    expect(await screen.findByRole('option', {name: 'D5 (D5)'})).toBeTruthy();
  });
});

describe('the gateway address field', () => {
  it('stores a changed address and runs the check again; an unchanged one does neither', async () => {
    localStorage.setItem('lt_gateway_ip', '192.168.1.50');
    const onChanged = vi.fn();
    render(<GatewayAddressField onChanged={onChanged} />);
    const field = screen.getByRole('textbox', {name: 'Local Gateway IP'});
    await userEvent.click(field);
    await userEvent.tab();
    expect(onChanged).not.toHaveBeenCalled();
    await userEvent.clear(field);
    await userEvent.type(field, ' 192.168.1.60 {Enter}');
    expect(localStorage.getItem('lt_gateway_ip')).toBe('192.168.1.60');
    expect(onChanged).toHaveBeenCalledTimes(1);
  });

  it('a scan that finds several gateways offers each', async () => {
    shell.lan.add('192.168.1.50', gateway('GW1', []).device);
    shell.lan.add('192.168.1.51', gateway('GW2', []).device);
    const onChanged = vi.fn();
    render(<GatewayAddressField onChanged={onChanged} />);
    await userEvent.click(screen.getByRole('button', {name: '📡 Scan'}));
    expect(await screen.findByText('2 gateways found — pick one.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', {name: '192.168.1.51'}));
    expect(localStorage.getItem('lt_gateway_ip')).toBe('192.168.1.51');
    expect(onChanged).toHaveBeenCalledTimes(1);
  });
});

describe('the readings source', () => {
  it('offers reading the gateway only once an address is stored', async () => {
    render(<ReadingsSourcePanel multipleValves />);
    const local = screen.getByRole('checkbox', {name: /^Read the gateway directly/});
    expect((local as HTMLInputElement).disabled).toBe(true);
    await userEvent.click(screen.getByRole('checkbox', {name: /^Use Saltwhistler's cloud readings/}));
    expect(localStorage.getItem('lt_is_cloud_polling')).toBe('true');
    localStorage.setItem('lt_gateway_ip', '192.168.1.50');
    window.dispatchEvent(new Event('settings_updated'));
    await waitFor(() => expect((local as HTMLInputElement).disabled).toBe(false));
    await userEvent.click(local);
    expect(localStorage.getItem('lt_is_local_polling')).toBe('true');
    expect(screen.getByText(/^These settings are shared by every LinkTap valve/)).toBeTruthy();
  });
});
