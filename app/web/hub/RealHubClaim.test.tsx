// The Hub Service page against the hub this repository builds, started on loopback in the test's
// own network namespace, with the fake cloud at the hub's built-in cloud address: the page signs
// the unclaimed hub to the vessel over real HTTP, the hub fetches the vessel's member keys with
// the token it was given, and the page then reads the hub's status with this member's key.
// Skipped unless the build system's test entry names the hub program (see CMakeLists.txt).

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {FakeCloud} from '../testing/fake_cloud/server';
import {installFakeShell} from '../testing/fake_shell';
import {RUNNING_SERVICE} from '../testing/hub_screens';
import {loopbackDevice} from '../testing/loopback_device';
import {HUB_PORT, type RealHub, realHubSettings, startRealHub} from '../testing/real_hub';
import {getDevices} from '../vessel/vehicle_manager';
import {HubServicePage} from './HubServicePage';
import {hubStatus} from './hub_client';

const VID = 'v_boat00001';
const settings = realHubSettings();
// The hub fetches the vessel's member keys on its next pass after signing (within a minute; a key
// it does not know brings that forward at most once a minute); the page asks again every few
// seconds until the hub knows this member's key. Far above the normal minute.
const SIGNED_LIMIT_MS = 180000;

describe.skipIf(settings === null)('claiming the real hub', () => {
  let cloud: FakeCloud;
  let hub: RealHub;

  beforeAll(async () => {
    const base = settings?.cloud as URL;
    expect(base.protocol === 'http:' && base.hostname === '127.0.0.1').toBe(true);
    cloud = await FakeCloud.start({port: Number(base.port)});
    hub = await startRealHub(settings?.program as string);
  }, 180000);

  afterAll(async () => {
    await hub?.stop();
    await cloud?.close();
  });

  it('signs the hub to the vessel from its Hub Service page and reads its status', async () => {
    cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_is_owner', '1');
    const shell = installFakeShell();
    shell.lan.selfAddresses = [];
    shell.answer('hub_service_status', () => RUNNING_SERVICE);
    shell.lan.add(`127.0.0.1:${HUB_PORT}`, loopbackDevice(HUB_PORT));
    const opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};

    render(<HubServicePage vesselName="Tern" accountVesselIds={[VID]} onBack={() => {}} cloud={opts} />);
    expect(await screen.findByText('▶ Step 2 — Sign this hub to Tern', {}, {timeout: 30000})).toBeTruthy();
    await userEvent.clear(screen.getByLabelText('Name it (you can change this later on its device row)'));
    await userEvent.type(screen.getByLabelText('Name it (you can change this later on its device row)'), 'Chart table');
    await userEvent.click(screen.getByRole('button', {name: 'Sign this hub to the vessel'}));
    expect(
      await screen.findByText('✓ Hub signed — it now appears under Systems → Connectivity.', {}, {timeout: 30000}),
    ).toBeTruthy();

    const signed = await screen.findByText(
      /^Chart table is signed to this boat and running here \(hub_[0-9a-f]{24}\)$/,
      {},
      {timeout: SIGNED_LIMIT_MS},
    );
    const hubId = /\((hub_[0-9a-f]{24})\)/.exec(signed.textContent ?? '')?.[1];
    expect(screen.getByText(/^Reports every 60s · v\S+ on linux ·/).textContent).toMatch(/knows 1 member\(s\)$/);
    expect(getDevices()).toEqual([
      {
        id: hubId,
        type: 'network_device',
        role: 'Hub',
        name: 'Chart table',
        enabled: true,
        hubRole: true,
        netAgentEnrolled: true,
      },
    ]);

    // The hub took its vessel and cloud credential from the page, and fetched the keys with it.
    const status = await hubStatus(opts);
    expect(status).toMatchObject({hubId, vid: VID, name: 'Chart table', registered: true, heartbeatSecs: 60});
    expect(cloud.calls.filter((c) => c.path === '/api/hub/keys').map((c) => c.status)).toContain(200);
    expect(cloud.calls.find((c) => c.path === '/api/hub-lite/enroll')?.body).toEqual({vid: VID, deviceId: hubId});
  }, 300000);
});
