// Start-up's wiring of the seams: what the lower layers ask of the areas above them (the hub
// client for the router, position and sensor modules, the secrets and messaging clients for the
// vessel model, the cloud's map metadata for the map), and the cloud session's "nobody" until
// the sign-in client has loaded. `testing/layers.ts` lists the seams; start-up's test checks that
// this leaves none of their members unprovided.

import {mapMetadata} from '../cloud/map_metadata';
import {NOBODY_SIGNED_IN, provideCloudSession} from '../cloud/session';
import {syncCrew} from '../community/messaging/messaging_api';
import {
  clearDevicePasswordCacheIfNot,
  fetchVesselSecrets,
  fetchVesselWifi,
  keepDevicePassword,
  resolveDevicePassword,
} from '../devices/secrets/vessel_secrets';
import {provideSensorHub} from '../devices/shelly/sensor_hub';
import {hubConfigure, hubHost, hubPort, hubRefresh, probeHub} from '../hub/hub_client';
import {wireHubClientDoor} from '../hub/hub_client_door';
import {locateVesselHub, probeHubOnLan} from '../hub/hub_discovery';
import {provideVesselSecrets} from '../routers/vessel_access';
import {provideMapSources} from '../ui/map/map_sources';
import {currentStanding} from '../vessel/roles';
import {readActiveVehicleId} from '../vessel/vessel_keys';
import {provideVesselServices} from '../vessel/vessel_services';

/** Wires every seam; answers the function that takes the wiring back (tests). */
export function wireSeams(): () => void {
  const undo = [
    // Nobody is signed in until the sign-in session provides itself over this.
    provideCloudSession(NOBODY_SIGNED_IN),
    // The router and position modules reach the hub through the hub client.
    wireHubClientDoor(),
    // The sensor wiring reaches the vessel's hub through the hub client.
    provideSensorHub({
      hubHost,
      hubPort,
      probe: async (host, port) => {
        const probe = await probeHubOnLan(host, port);
        return probe.reachable ? probe.status : null;
      },
      locate: async () => (await locateVesselHub())?.host ?? null,
      configure: (body) => hubConfigure(body),
      status: async () => {
        const probe = await probeHub();
        return probe.reachable ? probe.status : null;
      },
    }),
    // The router set-up sends the vessel's Device Password and saved Wi-Fi, as far as this member
    // may see them.
    provideVesselSecrets({
      devicePassword: () => resolveDevicePassword(readActiveVehicleId()),
      savedWifi: async () => {
        const {role, isOwner} = currentStanding();
        const wifi = await fetchVesselWifi(readActiveVehicleId(), role, isOwner);
        return wifi && {ssid: wifi.ssid, password: wifi.password};
      },
    }),
    // The vessel model keeps and forgets the vessel's secrets through their client, and tells the
    // hub to read the watches it was just sent.
    provideVesselServices({
      storeDevicePassword: (vid, password, options) => keepDevicePassword(vid, password, options),
      clearDevicePasswordCacheIfNot,
      fetchVesselSecrets: (vid) => fetchVesselSecrets(vid),
      refreshHub: (vid) => void hubRefresh({vid}).catch(() => {}),
      // The crew chat follows the crew; a failure is tried again with the next change of members.
      syncCrewChat: (vid) => syncCrew(vid).catch(() => {}),
    }),
    provideMapSources(mapMetadata()),
  ];
  return () => {
    for (const step of undo.reverse()) step();
  };
}
