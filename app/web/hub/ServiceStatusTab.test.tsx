// The Hub Service page's Status tab against a hub on the virtual LAN, the fake shell's service
// commands and the fake cloud: a step locked with its sentence, signing a hub, unpairing one from a
// deleted vessel, and signing kept from those who may not.

import {screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {hub, shell, VID} from '../testing/hub_on_lan';
import {layHubScreens, service, showHubServicePage} from '../testing/hub_screens';
import {getDevices} from '../vessel/vehicle_manager';

layHubScreens();

describe('the Status tab', () => {
  it('with the service installed and stopped, step 2 is locked with its sentence', async () => {
    Object.assign(service, {running: false});
    shell.lan.remove('127.0.0.1:8722');
    showHubServicePage();
    expect(await screen.findByText('🔒 Step 2 — Sign this hub to Tern')).toBeTruthy();
    expect(screen.getByText('✅ Step 1 — Install the background service')).toBeTruthy();
    expect(
      screen.getByText(
        'Start the hub first — a hub is signed to its vessel from the machine it runs on, through the hub itself.',
      ),
    ).toBeTruthy();
    expect(screen.getByText('Looked at 127.0.0.1 — No hub is answering on this computer.')).toBeTruthy();
  });

  it('signs a running, unclaimed hub and keeps its record', async () => {
    Object.assign(hub, {vid: '', token: ''});
    showHubServicePage();
    await userEvent.click(await screen.findByRole('button', {name: 'Sign this hub to the vessel'}));
    expect(await screen.findByText('✓ Hub signed — it now appears under Systems → Connectivity.')).toBeTruthy();
    expect(hub.vid).toBe(VID);
    expect(getDevices().map((d) => d.name)).toEqual(['Hub — this computer']);
  });

  it('a registered hub refusing the key shows the “said so itself” text and unpairs with the second stale key', async () => {
    hub.keys.clear();
    hub.keys.set('k2', 'owner');
    localStorage.setItem('lt_hub_key_v_gone1', 'k1');
    localStorage.setItem('lt_hub_key_v_gone2', 'k2');
    showHubServicePage();
    expect(await screen.findByText(/it said so itself/)).toBeTruthy();
    expect(
      screen.getByText(
        'Asked 127.0.0.1 — The hub does not recognise this account’s key yet. If it has just been set up, give it a few minutes to sync with the cloud.',
      ),
    ).toBeTruthy();
    await userEvent.click(screen.getByRole('button', {name: 'Unpair this hub from the deleted vessel'}));
    expect(
      await screen.findByText('✓ The hub has forgotten v_gone2 and can be signed to a vessel again.'),
    ).toBeTruthy();
    expect(localStorage.getItem('lt_hub_key_v_gone1')).toBe('k1');
    expect(localStorage.getItem('lt_hub_key_v_gone2')).toBeNull();
  });

  it('without add_device, signing is off and says who may', async () => {
    localStorage.setItem('lt_my_role', 'control');
    localStorage.removeItem('lt_is_owner');
    Object.assign(hub, {vid: '', token: ''});
    showHubServicePage();
    const sign = await screen.findByRole('button', {name: 'Sign this hub to the vessel'});
    expect((sign as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Signing or removing a hub needs the vessel’s owner or a co-owner.')).toBeTruthy();
  });
});
