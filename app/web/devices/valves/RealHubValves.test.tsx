// The valve card against the hub this repository builds, started on loopback in the test's own
// network namespace already signed to the vessel and watching a fake LinkTap gateway that listens
// on a real socket: the card reads the valve through the hub's long poll, and a flood reported by
// the desktop shell closes the valve through the hub, which sends the stop to the gateway.
// Skipped unless the build system's test entry names the hub program (see CMakeLists.txt).

import {act, cleanup, screen, waitFor} from '@testing-library/react';
import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {provideCloudSession} from '../../cloud/session';
import {hubMemberKeys} from '../../testing/fake_cloud/routes/hub_member_keys';
import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {FakeLinkTapGateway} from '../../testing/fake_linktap_gateway';
import {installFakeShell} from '../../testing/fake_shell';
import {renderWithFloodAlarm} from '../../testing/flood_bed';
import {type GatewayServer, gatewayServer} from '../../testing/gateway_server';
import {loopbackDevice} from '../../testing/loopback_device';
import {HUB_PORT, type RealHub, realHubSettings, startRealHub} from '../../testing/real_hub';
import {ValveCard} from './ValveCard';

const VID = 'v_boat00001';
const HUB_ID = 'hub_0123456789abcdef01234567';
const settings = realHubSettings();
// The hub's supervision reads the gateway on its own schedule; far above its normal pace.
const LIMIT_MS = 120000;

describe.skipIf(settings === null)('valves through the real hub', () => {
  let cloud: FakeCloud;
  let hub: RealHub;
  let server: GatewayServer;
  const gateway = new FakeLinkTapGateway('GW1', [{id: 'D1', name: 'Galley', watering: false}]);

  beforeAll(async () => {
    const base = settings?.cloud as URL;
    cloud = await FakeCloud.start({port: Number(base.port)});
    cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
    routersArea(cloud).minted.push({vid: VID, deviceId: HUB_ID, token: 'dtok'});
    hubMemberKeys(cloud).set(`ann:${VID}`, 'k-ann');
    server = await gatewayServer(gateway);
    hub = await startRealHub(settings?.program as string, 120000, {
      hub_id: HUB_ID,
      vid: VID,
      name: 'Chart table',
      enabled: true,
      heartbeat_secs: 60,
      token: 'dtok',
      member_keys: [{key: 'k-ann', uid: 'ann', role: 'owner'}],
      linktap: {host: server.host, gwId: 'GW1', devIds: ['D1']},
    });
    await hub.logged('linktap: watching 1 valve(s)', LIMIT_MS);
  }, 300000);

  afterAll(async () => {
    cleanup();
    await hub?.stop();
    await server?.close();
    await cloud?.close();
  });

  it('reads the valve through the hub and closes it through the hub on a flood', async () => {
    localStorage.setItem('lt_active_vehicle_id', VID);
    localStorage.setItem(`lt_hub_key_${VID}`, 'k-ann');
    localStorage.setItem('lt_my_role', 'control');
    localStorage.setItem('lt_gateway_ip', '192.168.1.50');
    localStorage.setItem('lt_gateway_id', 'GW1');
    const valve = {id: 'ovi_lt_abc123def', type: 'linktap_valve', name: 'Galley', linktapDeviceId: 'D1'};
    localStorage.setItem('lt_devices', JSON.stringify([{id: HUB_ID, hubRole: true}, valve]));
    const shell = installFakeShell();
    shell.lan.selfAddresses = [];
    shell.lan.add(`127.0.0.1:${HUB_PORT}`, loopbackDevice(HUB_PORT, 90000));
    const endSession = provideCloudSession({uid: () => 'ann', idToken: async () => 'token-ann'});
    const opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
    try {
      renderWithFloodAlarm(<ValveCard device={valve} cloud={opts} />);
      expect(await screen.findByText('CLOSED (SECURE)', {}, {timeout: LIMIT_MS})).toBeTruthy();
      await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(1));
      const before = gateway.commands.filter((c) => c.cmd === 7).length;
      act(() => shell.emit('flood-alarm', null));
      expect(await screen.findByRole('alertdialog', {name: 'Flood Detected!'})).toBeTruthy();
      const log = () => screen.getByRole('region', {name: 'Event Sentry Log'}).textContent;
      await waitFor(() => expect(log()).toContain('Close command sent through the hub, which owns this valve.'), {
        timeout: LIMIT_MS,
      });
      await waitFor(() => expect(gateway.commands.filter((c) => c.cmd === 7).length).toBeGreaterThan(before), {
        timeout: LIMIT_MS,
      });
      // The hub, not the app, sent the stop: the shell never posted to the gateway itself.
      expect(shell.calls.some((c) => c.command === 'raw_linktap_post')).toBe(false);
    } finally {
      endSession();
    }
  }, 300000);
});
