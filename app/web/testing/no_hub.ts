// A vessel without a hub, for the tests of modules below the hub client: the hub door and the
// sensor wiring's hub answer as they would with no hub anywhere (no member key, no relay, nothing
// managed by a hub), while a router's agent tokens are still the cloud's.

import type {SensorHub} from '../devices/shelly/sensor_hub';
import {enrollDeviceToken, revokeDeviceToken} from '../routers/agent/device_token';
import {type HubDoor, HubHttpError, NO_HUB_KEY} from '../routers/hub_door';

const UNREACHABLE = 'The hub could not reach the router.';

export const NO_HUB_DOOR: HubDoor = {
  memberKey: async () => {
    throw new Error(NO_HUB_KEY);
  },
  relay: async () => {
    throw new HubHttpError(503, '', 'relay');
  },
  enrollDeviceToken,
  revokeDeviceToken,
  hubManagesRouters: async () => 'none',
  probeViaHub: async () => {
    throw new Error(UNREACHABLE);
  },
  addHubManagedRouter: async () => ({ok: false, message: UNREACHABLE}),
  hubDiscoversGps: async () => false,
  hubGpsDiscover: async () => {
    throw new Error('The hub could not search the network.');
  },
  hubGpsConfigure: async () => {
    throw new Error('the hub could not be reached');
  },
  probeHub: async () => ({reachable: false}),
  hubHeardAt: async () => null,
  refreshHubRouter: async () => {
    throw new Error('The hub could not be reached.');
  },
};

export const NO_SENSOR_HUB: SensorHub = {
  hubHost: () => '127.0.0.1',
  hubPort: () => 8722,
  probe: async () => null,
  locate: async () => null,
  configure: async () => {
    throw new Error('The hub could not be reached.');
  },
  status: async () => null,
};
