// Adding a router for the hub to drive: the hub signs in to it (unless it already did), the cloud
// issues it a key for its reports, the hub takes it over, and its records (with its position
// source, when it has GPS) are written on this device.

import {messageOf} from '../base/errors';
import {newRecordId} from '../base/ids';
import {asRecord, asText, type JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import {enrollDeviceToken} from '../routers/agent/device_token';
import {type HubDoorOptions, type HubManagedRouterInput, probedModel} from '../routers/hub_door';
import {routerDeviceId} from '../routers/records/router_id';
import {addDevice, getDevices, updateDevice} from '../vessel/vehicle_manager';
import {probeViaHub, routerCapabilities, routerRequest} from './hub_routers';
import {addRouterGpsSource, ROUTER_GPS_POLL_SECS} from './router_gps';
import {HUB_ROUTER_TEXTS} from './texts';

export const ROUTER_POLL_SECS = 300;

/** Probes (unless done), mints a key, hands the router to the hub and writes its records. */
export async function addHubManagedRouter(
  input: HubManagedRouterInput,
  progress: (text: string) => void = () => {},
  opts: HubDoorOptions & {linkGpsId?: string; random?: () => number} = {},
): Promise<{ok: boolean; message: string}> {
  const T = HUB_ROUTER_TEXTS;
  try {
    let view = input.probed;
    if (!view) {
      progress(T.signingIn);
      view = await probeViaHub(input, opts);
    }
    const probe = asRecord(probedModel(view));
    const id = routerDeviceId(asText(probe.mac), opts.random, asText(probe.serial));
    // The drivers load with the first router screen, not with the start that wires this door.
    const {routerDriver} = await import('../routers/drivers/registry');
    const name = input.name.trim() || asText(probe.model) || routerDriver(input.vendor)?.meta.label || 'Router';
    progress(T.issuingKey);
    const minted = await enrollDeviceToken(id, opts);
    const gpsWanted = view.gpsSupported === 'no' ? false : (input.gps ?? view.gpsSupported === 'yes');
    const gpsDevId = gpsWanted ? (opts.linkGpsId ?? newRecordId('gps', opts.random)) : null;
    progress(T.handing);
    const host = input.host.trim();
    const add: JsonRecord = {
      action: 'add',
      id,
      vendor: input.vendor,
      name,
      host,
      gpsEnabled: gpsWanted,
      enabled: true,
      username: input.username.trim() || 'admin',
      pollSecs: ROUTER_POLL_SECS,
    };
    if (input.port !== null) add.port = input.port;
    if (input.password) add.password = input.password;
    if (minted.ok) add.agentToken = minted.token;
    if (gpsDevId) add.gpsDevId = gpsDevId;
    await routerRequest(add, opts);
    let message = minted.ok ? T.managed : T.noReporting(minted.error);
    if (
      routerCapabilities(input.vendor, view as {capabilities?: unknown}).includes('apn') &&
      input.apn?.mode === 'manual' &&
      input.apn.apn.trim()
    ) {
      try {
        await routerRequest({action: 'apn', id, mode: 'manual', apn: input.apn.apn.trim()}, opts);
      } catch (reason) {
        message = T.apnFailed(messageOf(reason));
      }
    }
    const record: JsonRecord = {
      type: 'network_device',
      role: 'Connectivity',
      name,
      netVendor: input.vendor,
      netHost: host,
      netPort: input.port,
      netManagedBy: 'hub',
      netPollSec: ROUTER_POLL_SECS,
      netProvidesGps: gpsWanted,
      netGpsPollSec: ROUTER_GPS_POLL_SECS,
      netModel: asText(probe.model) ?? undefined,
      netFirmware: asText(probe.firmware) ?? undefined,
      netAgentEnrolled: minted.ok,
    };
    if (!updateDevice(id, record)) addDevice({id, ...record});
    if (gpsDevId) {
      const linked = getDevices().find((d) => d.id === gpsDevId);
      if (linked) {
        updateDevice(gpsDevId, {gpsViaHub: true, gpsRouterId: id, gpsHost: host, gpsPort: input.port});
        localStore.remove(`gps_cred_${gpsDevId}`);
      } else {
        addRouterGpsSource(gpsDevId, {id, name, vendor: input.vendor, host, port: input.port});
      }
    }
    return {ok: true, message};
  } catch (reason) {
    return {ok: false, message: messageOf(reason, T.addFailed)};
  }
}
