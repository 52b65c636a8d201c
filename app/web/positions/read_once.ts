// Reads a position source once, to test it or to poll it: a router's GPS over its local API, an
// NMEA feed through the desktop app's reader, or this device's own location.

import {messageOf} from '../base/errors';
import {asRecord, isRecord, parseJson} from '../base/json';
import {invokeNative} from '../platform/bridge';
import {unusableAddress, withoutOsErrors} from '../platform/fetch_errors';
import {isDesktopShell} from '../platform/hosts';
import {lanFetch} from '../platform/lan_fetch';
import {coordinate} from '../routers/drivers/cradlepoint';
import {numberOf} from '../routers/drivers/driver';
import {GpsOffError} from '../routers/drivers/glinet_gps';
import {readGlinetGps} from '../routers/drivers/glinet_source';
import type {VesselDevice} from '../routers/vessel_access';
import {getDevicePosition} from '../vessel/device_position';
import {type GpsCredentials, readGpsCredentials} from './gps_credentials';
import {sourceKindOf} from './gps_sources';
import {type Fix, isValidFix, parseNmeaPosition} from './nmea';
import {POSITION_TEXTS as T} from './texts';

export const NMEA_DEFAULT_PORT = 10110;
const NMEA_READ_MS = 5000;

/** A fix that counts, with its accuracy only when it is at least 0. */
export function fixOf(lat: number | undefined, lon: number | undefined, acc?: number): Fix | null {
  if (lat === undefined || lon === undefined || !isValidFix(lat, lon)) return null;
  return acc !== undefined && acc >= 0 ? {lat, lon, acc} : {lat, lon};
}

function basic(username: string, password: string): string {
  const bytes = new TextEncoder().encode(`${username}:${password}`);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return `Basic ${btoa(binary)}`;
}

function routerUrl(source: VesselDevice, port: number, path: string): string {
  const host = String(source.gpsHost ?? '').trim();
  if (host === '') throw new Error(T.noAddress);
  const scheme = port === 443 ? 'https' : 'http';
  const shownPort = port === 80 || port === 443 ? '' : `:${port}`;
  return `${scheme}://${host}${shownPort}${path}`;
}

async function getJson(url: string, credentials: GpsCredentials): Promise<unknown> {
  const headers: Record<string, string> = {};
  if (credentials.password) headers.Authorization = basic(credentials.username || 'admin', credentials.password);
  const response = await lanFetch(url, {headers});
  if (!response.ok) throw new Error(T.httpStatus(response.status));
  return parseJson(await response.text());
}

const portOf = (source: VesselDevice): number | null => {
  const port = Number(source.gpsPort);
  return Number.isInteger(port) && port > 0 && port <= 65535 ? port : null;
};

async function readCradlepoint(source: VesselDevice, credentials: GpsCredentials): Promise<Fix> {
  const answer = asRecord(await getJson(routerUrl(source, portOf(source) ?? 80, '/api/status/gps'), credentials));
  const reading = [asRecord(answer.data).fix, answer.fix, answer.data, answer].find(isRecord) ?? {};
  const fix = fixOf(
    coordinate(reading.latitude ?? reading.lat),
    coordinate(reading.longitude ?? reading.lon ?? reading.lng),
    numberOf(reading.accuracy),
  );
  if (!fix) throw new Error(T.cradlepointNoFix);
  return fix;
}

async function readPeplink(source: VesselDevice, credentials: GpsCredentials): Promise<Fix> {
  const port = portOf(source) === 80 ? 80 : 443;
  const answer = asRecord(await getJson(routerUrl(source, port, '/api/info.location'), credentials));
  if (answer.stat === 'fail') throw new Error(T.peplinkRefused);
  const response = asRecord(answer.response);
  const location = [response.location, answer.response, answer.location, answer].find(isRecord) ?? {};
  const fix = fixOf(
    numberOf(location.latitude ?? location.lat),
    numberOf(location.longitude ?? location.lon ?? location.lng),
    numberOf(location.accuracy),
  );
  if (!fix) throw new Error(T.peplinkNoFix);
  return fix;
}

async function readNmea(source: VesselDevice): Promise<Fix> {
  if (!isDesktopShell()) throw new Error(T.nmeaNeedsDesktop);
  const host = String(source.gpsHost ?? '');
  let text: string;
  try {
    text = await invokeNative('read_nmea', {
      host,
      port: portOf(source) ?? NMEA_DEFAULT_PORT,
      protocol: source.gpsProtocol === 'udp' ? 'udp' : 'tcp',
      timeoutMs: NMEA_READ_MS,
    });
  } catch (reason) {
    // The reader's own sentence, but a name it could not look up is named as typed, and the
    // system's error numbers are left out.
    const said = withoutOsErrors(messageOf(reason));
    throw new Error(unusableAddress(host.trim(), said) ?? said, {cause: reason});
  }
  const fix = parseNmeaPosition(text);
  if (!fix) throw new Error(T.nmeaNoFix);
  return fix;
}

async function readOnce(source: VesselDevice, credentials: GpsCredentials): Promise<Fix> {
  switch (sourceKindOf(source)) {
    case 'phone': {
      const position = await getDevicePosition();
      const fix = fixOf(position.lat, position.lon, position.acc);
      if (!fix) throw new Error(T.watchFailed);
      return fix;
    }
    case 'cradlepoint':
      return readCradlepoint(source, credentials);
    case 'peplink':
      return readPeplink(source, credentials);
    case 'nmea':
      return readNmea(source);
    case 'starlink':
      throw new Error(T.starlinkByHub);
    default:
      return readGlinetGps({host: String(source.gpsHost ?? ''), port: portOf(source)}, credentials);
  }
}

/** A read's failure says too whether a GL.iNet's modem GPS is switched off (it can be switched on). */
export type GpsRead = {ok: true; value: Fix} | {ok: false; error: string; gpsOff: boolean};

/** One fix from the source, or the sentence saying why not; credentials default to the stored ones. */
export async function readGpsSourceOnce(
  source: VesselDevice,
  credentials: GpsCredentials = readGpsCredentials(source.id),
): Promise<GpsRead> {
  try {
    return {ok: true, value: await readOnce(source, credentials)};
  } catch (reason) {
    return {ok: false, error: messageOf(reason, ''), gpsOff: reason instanceof GpsOffError};
  }
}

export type {Fix};
