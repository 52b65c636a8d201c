// The world a jsdom test starts in, where start-up has not run: nobody signed in, no hub
// anywhere, no map metadata, vessel services that do nothing and vessel secrets nobody may see.
// A test that needs more provides it over these (the seams of `base/seam.ts`), and its undo
// brings these back. Only tests start here: start-up wires the real ones (`shell/seams.ts`).

import {NOBODY_SIGNED_IN, provideCloudSession} from '../cloud/session';
import {provideSensorHub} from '../devices/shelly/sensor_hub';
import {provideHubDoor} from '../routers/hub_door';
import {provideVesselSecrets} from '../routers/vessel_access';
import {provideMapSources} from '../ui/map/map_sources';
import {provideVesselServices} from '../vessel/vessel_services';
import {NO_HUB_DOOR, NO_SENSOR_HUB} from './no_hub';

/** Provides the stand-ins; answers the function that takes them back. */
export function provideStandIns(): () => void {
  const undo = [
    provideCloudSession(NOBODY_SIGNED_IN),
    provideHubDoor(NO_HUB_DOOR),
    provideSensorHub(NO_SENSOR_HUB),
    provideVesselSecrets({devicePassword: async () => null, savedWifi: async () => null}),
    provideMapSources({chartMeta: async () => null, surveyMeta: async () => null, streetStyle: async () => null}),
    provideVesselServices({
      storeDevicePassword: () => {},
      clearDevicePasswordCacheIfNot: () => {},
      fetchVesselSecrets: () => {},
      refreshHub: () => {},
      syncCrewChat: () => {},
    }),
  ];
  return () => {
    for (const step of undo.reverse()) step();
  };
}
