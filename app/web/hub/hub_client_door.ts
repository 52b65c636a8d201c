// The hub client as the door of the router and position modules, which cannot import the hub (the
// import edge runs hub → routers): start-up wires it in.

import {asRecord, isRecord} from '../base/json';
import {enrollDeviceToken, revokeDeviceToken} from '../routers/agent/device_token';
import {type DiscoveredNmea, provideHubDoor} from '../routers/hub_door';
import {addHubManagedRouter} from './add_hub_router';
import {hubDiscoversGps, hubGpsConfigure, hubGpsDiscover, probeHub, relayCall} from './hub_client';
import {fetchHubHeardAt} from './hub_online';
import {hubRouterSupport, probeViaHub, routerRequest} from './hub_routers';
import {myHubKey} from './member_key';

/** Gives the router and position modules their road to the hub; answers the function that takes it back. */
export function wireHubClientDoor(): () => void {
  return provideHubDoor({
    enrollDeviceToken,
    revokeDeviceToken,
    memberKey: (options, force) => myHubKey(options, force),
    relay: (request, options) => relayCall(request, options),
    hubManagesRouters: (options) => hubRouterSupport(options),
    probeViaHub: (router, options) => probeViaHub(router, options),
    addHubManagedRouter: (input, progress, options) =>
      addHubManagedRouter(input, progress, input.linkGpsId ? {...options, linkGpsId: input.linkGpsId} : options),
    hubDiscoversGps: async (options) => {
      const probe = await probeHub(options);
      return probe.reachable && hubDiscoversGps(probe.status);
    },
    hubGpsDiscover: async (options) =>
      (await hubGpsDiscover(options)).filter((s): s is DiscoveredNmea => isRecord(s) && typeof s.host === 'string'),
    hubGpsConfigure: (body, options) => hubGpsConfigure({...body}, options),
    probeHub: async (options) => {
      const probe = await probeHub(options);
      return probe.reachable ? {reachable: true, status: probe.status} : {reachable: false};
    },
    refreshHubRouter: async (id, options) => asRecord(await routerRequest({action: 'refresh', id}, options)),
    hubHeardAt: (vid, options) => fetchHubHeardAt(vid, options),
  });
}
