// The page's start-up, in order: the sign-in session (with the hub-served copy's pre-start), the
// error capture, retire old keys, the page of an e-mail action link or else (with the local
// polling flag set) the top-level component inside the error boundary, then clear what an older
// build may have left in the profile. The map gets its chart metadata and street styles from the
// cloud layer. The web fonts apply whenever their stylesheet arrives.

import '../ui/theme.css';

import {StrictMode} from 'react';
import {createRoot, type Root} from 'react-dom/client';
import {ErrorBoundary} from 'react-error-boundary';

import {EmailActionPage, emailActionOf} from '../account/sign_in/EmailActionPage';
import {SessionContext} from '../account/sign_in/use_session';
import {localStore} from '../base/storage';
import {mapMetadata} from '../cloud/map_metadata';
import {syncCrew} from '../community/messaging/messaging_api';
import {takeStartLinks} from '../community/profile/start_links';
import {clearDevicePasswordCacheIfNot, fetchVesselSecrets, keepDevicePassword} from '../devices/secrets/vessel_secrets';
import {provideSensorHub} from '../devices/shelly/sensor_hub';
import {
  hubConfigure,
  hubHost,
  hubPort,
  hubSensorCancel,
  hubSensors,
  hubSensorWire,
  locateVesselHub,
  probeHub,
  probeHubOnLan,
} from '../hub/hub_client';
import {provideHubClientDoor} from '../hub/hub_routers';
import {installErrorCapture} from '../platform/error_capture';
import {provideMapSources} from '../ui/map/map_sources';
import {provideVesselServices} from '../vessel/vessel_services';
import {App} from './App';
import {AppErrorPage} from './AppErrorPage';
import {followHubReplacements} from './hub_followers';
import {removeServiceWorkers} from './service_worker';
import {markLocalPolling} from './start_flags';
import {startPageSession} from './start_session';
import {applyWebFontsWhenLoaded} from './web_fonts';

declare global {
  interface Window {
    __ovikRoot?: Root;
  }
}

const session = startPageSession();
installErrorCapture();
// The router and position modules reach the hub through the hub client.
provideHubClientDoor();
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
  wireSensor: (job) => hubSensorWire(job),
  sensors: () => hubSensors(),
  cancelSensor: (id) => hubSensorCancel(id),
  status: async () => {
    const probe = await probeHub();
    return probe.reachable ? probe.status : null;
  },
});
// A newly signed or removed hub sends the sensors to ask again where they report.
followHubReplacements();
// The vessel model keeps and forgets the vessel's secrets through their client.
provideVesselServices({
  storeDevicePassword: (vid, password, options) => keepDevicePassword(vid, password, options),
  clearDevicePasswordCacheIfNot,
  fetchVesselSecrets: (vid) => fetchVesselSecrets(vid),
  // The crew chat follows the crew; a failure is tried again with the next change of members.
  syncCrewChat: (vid) => syncCrew(vid).catch(() => {}),
});
applyWebFontsWhenLoaded();
provideMapSources(mapMetadata());
localStore.remove('lt_sync_cloud');
// Community links (a marina, a pairing code, a status page, a Home Station) leave the address first.
takeStartLinks();
const emailAction = emailActionOf(window.location.search);
if (!emailAction) markLocalPolling();

const container = document.getElementById('root');
if (container) {
  // A second run of this module (a hot reload) reuses the page's root instead of making another.
  const root = window.__ovikRoot ?? createRoot(container);
  window.__ovikRoot = root;
  root.render(
    <StrictMode>
      <ErrorBoundary FallbackComponent={AppErrorPage}>
        {emailAction ? (
          <SessionContext.Provider value={session}>
            <EmailActionPage mode={emailAction.mode} oobCode={emailAction.oobCode} />
          </SessionContext.Provider>
        ) : (
          <App session={session} />
        )}
      </ErrorBoundary>
    </StrictMode>,
  );
}

void removeServiceWorkers();
