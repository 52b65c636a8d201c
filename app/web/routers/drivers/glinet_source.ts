// A GL.iNet router as a position source: switching its modem's GPS on, and reading its position
// from the 4.x modem, or through the 3.x API when the router has no 4.x RPC.

import {type DriverDevice, type GpsFix, portOf, type RouterCredentials} from './driver';
import {glinetDriver} from './glinet';
import {type GlinetConnection, own} from './glinet_connection';
import {enableModemGps, readModemGps} from './glinet_gps';
import {readLegacyGlinetGps} from './glinet_legacy';
import {modemAt} from './glinet_modem';
import {GlinetUnavailableError, glinetBaseUrl} from './glinet_rpc';

/** A GL.iNet position source: the router's address. */
export interface GlinetSource {
  host?: string;
  port?: number | string | null;
}

const sourceDevice = (source: GlinetSource): DriverDevice => ({netHost: source.host, netPort: source.port ?? null});

/** Switches the modem's GPS on. */
export async function glinetEnableGps(source: GlinetSource, credentials: RouterCredentials): Promise<void> {
  const connection = (await glinetDriver.login(sourceDevice(source), credentials)) as GlinetConnection;
  await enableModemGps(await modemAt(connection));
}

/** The position of a GL.iNet router: the 4.x modem first, the 3.x API when the router has no 4.x RPC. */
export async function readGlinetGps(source: GlinetSource, credentials: RouterCredentials): Promise<GpsFix> {
  const device = sourceDevice(source);
  try {
    const connection = await glinetDriver.login(device, credentials);
    return await readModemGps(await modemAt(own(connection)));
  } catch (reason) {
    if (!(reason instanceof GlinetUnavailableError)) throw reason;
  }
  return readLegacyGlinetGps(glinetBaseUrl(device.netHost, portOf(device)), credentials.password);
}
