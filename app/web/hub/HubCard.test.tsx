// The hub card against a hub on the virtual LAN and the fake cloud: the answering hub and this
// member's key rotation, the heartbeat, a hub too old to update itself, the controls kept from
// those who may not change them, and its checks made only while shown.

import {screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {hubArea} from '../testing/fake_cloud/routes/hub';
import {cloud, hub, shell, VID} from '../testing/hub_on_lan';
import {expectAsksOnlyWhileShown, layHubScreens, showHubCard} from '../testing/hub_screens';
import {CARD_POLL_MS} from './HubCard';

layHubScreens();

describe('the hub card', () => {
  it('shows the answering hub and rotates this member’s key after asking', async () => {
    showHubCard();
    expect(await screen.findByText('🟢 Answering · v1.4.2 on windows · reports every 60s')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', {name: 'Rotate my hub key'}));
    expect(
      screen.getByText('Your current key stops working on the hub. Other members’ keys are not affected.'),
    ).toBeTruthy();
    await userEvent.click(screen.getByRole('button', {name: 'Rotate key'}));
    expect(
      await screen.findByText('✓ New hub key issued. The old key stops working on the hub within a few minutes.'),
    ).toBeTruthy();
    expect(localStorage.getItem(`lt_hub_key_${VID}`)).toBe(`hk_ann_${VID}_r1`);
    expect(hubArea(cloud).rotations).toBe(1);
  });

  it('saves the heartbeat on the hub', async () => {
    showHubCard();
    await screen.findByText(/Answering/);
    await userEvent.selectOptions(screen.getByLabelText('Heartbeat interval'), '300');
    expect(await screen.findByText('✓ Heartbeat interval saved.')).toBeTruthy();
    expect(hub.heartbeatSecs).toBe(300);
  });

  it('a hub too old to update itself says where to update it', async () => {
    hub.capabilities = [];
    showHubCard();
    await screen.findByText(/Answering/);
    shell.lan.add('127.0.0.1:8722', (request) =>
      request.path === '/api/hub/update'
        ? {status: 404, body: '{"error":"no such hub endpoint"}'}
        : hub.device(request),
    );
    await userEvent.click(screen.getByRole('button', {name: 'Install the newest version'}));
    await userEvent.click(screen.getByRole('button', {name: 'Install and restart'}));
    expect(
      await screen.findByText(
        '✗ This hub is running a version too old to update itself remotely — update it from the app on its own computer (Hub Service).',
      ),
    ).toBeTruthy();
  });

  it('without change_hub_settings the controls are off', async () => {
    localStorage.setItem('lt_my_role', 'monitor');
    localStorage.removeItem('lt_is_owner');
    showHubCard();
    expect(
      await screen.findByText('Changing hub or router settings is limited to the owner and co-owners.'),
    ).toBeTruthy();
    expect((screen.getByLabelText('Hub name (how it appears in Connectivity)') as HTMLInputElement).disabled).toBe(
      true,
    );
  });
});

it('asks the hub only while shown, and once when shown again', async () => {
  await expectAsksOnlyWhileShown(() => showHubCard({id: 'hub_fake0001', hubRole: true}), CARD_POLL_MS);
});
