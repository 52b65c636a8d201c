// The Add a Hub dialog against hubs on the virtual LAN: its choices in order, signing the one
// chosen, and a typed address where nothing answers.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {FakeHub} from '../testing/fake_hub';
import {hub, opts, shell, VID} from '../testing/hub_on_lan';
import {layHubScreens} from '../testing/hub_screens';
import {AddHubDialog} from './AddHubDialog';

layHubScreens();

describe('the Add a Hub dialog', () => {
  it('lists an adoptable hub before a damaged one, and only the adoptable one can be chosen and signed', async () => {
    hub.configDamaged = true;
    shell.lan.selfAddresses = ['192.168.8.20'];
    const fresh = new FakeHub({hubId: 'hub_new'});
    shell.lan.add('192.168.8.44:8722', fresh.device);
    render(<AddHubDialog onClose={() => {}} cloud={opts} />);
    const choices = await screen.findAllByRole('listitem', {}, {timeout: 10000});
    expect(choices.map((c) => c.textContent)).toEqual([
      expect.stringContaining('192.168.8.44 — Ready to add · hub 1.4.2'),
      expect.stringContaining('This computer — Needs repair · hub 1.4.2'),
    ]);
    expect((screen.getByRole('button', {name: 'This computer'}) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.click(screen.getByRole('button', {name: '192.168.8.44'}));
    expect((screen.getByLabelText('What should this hub be called?') as HTMLInputElement).value).toBe(
      'Hub — 192.168.8.44',
    );
    await userEvent.click(screen.getByRole('button', {name: 'Add this hub'}));
    expect(await screen.findByText('Hub — 192.168.8.44 is set up and signed to this boat.')).toBeTruthy();
    expect(fresh.vid).toBe(VID);
    expect(localStorage.getItem('lt_hub_host')).toBe('192.168.8.44');
  });

  it('a typed address where nothing answers says so', async () => {
    hub.token = 'x';
    render(<AddHubDialog onClose={() => {}} cloud={opts} />);
    await userEvent.click(await screen.findByRole('button', {name: 'Enter an address'}));
    await userEvent.type(screen.getByLabelText('Hub address on your network'), '192.168.8.99');
    await userEvent.click(screen.getByRole('button', {name: 'Find this hub'}));
    expect(
      await screen.findByText(
        'Nothing answered as a hub at 192.168.8.99. Check the address, and that the hub service is running there.',
      ),
    ).toBeTruthy();
  });
});
