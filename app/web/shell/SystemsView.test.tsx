// The systems view keeps the water page mounted whichever section is shown, so a flood reported
// while another section is on screen still closes the valves; the Location and Away Mode sections
// show their cards and the ways into their full screens.

import {act, cleanup, render, screen, waitFor, within} from '@testing-library/react';
import {afterEach, beforeEach, describe, expect, it} from 'vitest';

// The sections this file shows load with it, as the built page's chunks are at hand (the systems
// view loads them on demand).
import '../devices/valves/FreshWaterPage';
import './dashboard_mounts';
import './section_mounts';
import {emitWindowEvent} from '../base/events';
import {FakeLinkTapGateway} from '../testing/fake_linktap_gateway';
import {installFakeShell} from '../testing/fake_shell';
import {renderWithFloodAlarm} from '../testing/flood_bed';
import {navigation} from './navigation';
import {SystemsView} from './SystemsView';

const VID = 'v_boat00001';
const SENSOR = {
  id: 'ovi_sh_bilge0001',
  type: 'shelly_sensor',
  role: 'Flood Sensor',
  name: 'Bilge',
  shellyDeviceId: 'shellyflood-A1',
};
const VALVE = {id: 'ovi_lt_abc123def', type: 'linktap_valve', name: 'Galley', linktapDeviceId: 'D1'};

let shell: ReturnType<typeof installFakeShell>;
let gateway: FakeLinkTapGateway;

beforeEach(() => {
  localStorage.setItem('lt_active_vehicle_id', VID);
  localStorage.setItem('lt_devices', JSON.stringify([VALVE]));
  localStorage.setItem('lt_gateway_ip', '192.168.1.50');
  localStorage.setItem('lt_gateway_id', 'GW1');
  localStorage.setItem('lt_my_role', 'control');
  shell = installFakeShell();
  gateway = new FakeLinkTapGateway('GW1', [{id: 'D1', name: 'Galley', watering: true}]);
  shell.lan.add('192.168.1.50', gateway.device);
});
afterEach(cleanup);

describe('the systems view', () => {
  it('closes the valve on a flood while the dashboard section is shown', async () => {
    renderWithFloodAlarm(<SystemsView vid={VID} section="dashboard" onSection={() => {}} />);
    expect(screen.queryByRole('region', {name: 'Fresh Water Systems'})).toBeNull();
    await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(1));
    act(() => shell.emit('flood-alarm', null));
    expect(await screen.findByRole('alertdialog', {name: 'Flood Detected!'})).toBeTruthy();
    await waitFor(() => expect(gateway.commands).toEqual([{cmd: 7, gw_id: 'GW1', dev_id: 'D1'}]));
  });

  it('keeps a flood first among the issues after its acknowledgement, until its sensor reads dry', async () => {
    localStorage.setItem('lt_devices', JSON.stringify([SENSOR, VALVE]));
    renderWithFloodAlarm(<SystemsView vid={VID} section="dashboard" onSection={() => {}} />);
    const wet = (alarm: boolean) =>
      act(() => emitWindowEvent('shelly_status', {deviceId: 'shellyflood-a1', status: {'flood:0': {alarm}}}));
    wet(true);
    act(() => screen.getByRole('button', {name: 'Acknowledge & Silence Alarm'}).click());
    const first = () => within(screen.getByRole('list', {name: 'Recent issues'})).getAllByRole('listitem')[0];
    // The close went out; no reading has said the valve is closed yet.
    await waitFor(() => expect(gateway.commands).toHaveLength(1));
    await waitFor(() =>
      expect(first()?.textContent).toMatch(
        /^🚨 Bilge — FLOOD · Wet — since .*; closing, not confirmed — the water may still be running$/,
      ),
    );
    expect(screen.getByRole('button', {name: /^Open alerts — \d+ needs? attention$/})).toBeTruthy();
    wet(false);
    await waitFor(() => expect(screen.queryByText(/FLOOD · Wet/)).toBeNull());
  });
});

describe('the Location and Away Mode sections', () => {
  it.each([
    ['location', ['Location', 'Anchor alarm', 'Voyage history'], '🧭 Underway Mode', 'underway'],
    ['presence', ['Away Mode'], '👋 Away Mode', 'away'],
  ] as const)('%s shows %o and opens its full screen', async (section, regions, button, view) => {
    render(<SystemsView vid={VID} section={section} onSection={() => {}} />);
    for (const name of regions) expect(await screen.findByRole('region', {name})).toBeTruthy();
    act(() => screen.getByRole('button', {name: button}).click());
    expect(navigation().view).toBe(view);
    act(() => emitWindowEvent('navigate_view', 'systems'));
  });
});
