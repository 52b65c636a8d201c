// Hands a source the hub can read (a Cradlepoint, an NMEA feed) to the vessel's hub, which reads
// it from then on; the source's local sign-in goes once the hub has it.

import {messageOf} from '../base/errors';
import {isRecord} from '../base/json';
import {hubDoor} from '../routers/hub_door';
import {forgetGpsCredentials, type GpsCredentials} from './gps_credentials';
import {gpsSourceKind} from './gps_source_kinds';
import {NMEA_DEFAULT_PORT} from './read_once';
import {POSITION_TEXTS as T} from './texts';

export interface HandOverSource {
  id: string;
  gpsSource: string;
  gpsHost?: string;
  gpsPort?: number | null;
  gpsProtocol?: string;
}

export type HandOver = {ok: true; text: string; answer: unknown} | {ok: false; error: string};

/** The hand-over's sentence from the hub's answer. */
export function handOverText(answer: unknown): string {
  const gps = isRecord(answer) && isRecord(answer.gps) ? answer.gps : null;
  if (!gps || typeof gps.host !== 'string' || gps.host === '') return T.hubAccepted;
  const user = typeof gps.username === 'string' && gps.username !== '' ? gps.username : '(no user)';
  const kept = gps.hasPassword ?? gps.password;
  const noPassword = kept === false ? ' — no password stored' : '';
  return `Hub is polling ${gps.host}:${gps.port}${` as ${user}`}${noPassword}.`;
}

/** Tells the hub to read the source; on success its local sign-in is forgotten. */
export async function handGpsSourceToHub(source: HandOverSource, credentials: GpsCredentials): Promise<HandOver> {
  const kind = gpsSourceKind(source.gpsSource);
  const port = Number(source.gpsPort);
  try {
    const answer = await hubDoor().hubGpsConfigure({
      kind: source.gpsSource,
      host: String(source.gpsHost ?? '').trim(),
      port:
        Number.isInteger(port) && port > 0 ? port : source.gpsSource === 'nmea' ? NMEA_DEFAULT_PORT : kind.defaultPort,
      ...(kind.needsCredentials
        ? {username: credentials.username.trim() || 'admin', password: credentials.password}
        : {}),
      ...(source.gpsSource === 'nmea' ? {protocol: source.gpsProtocol === 'udp' ? 'udp' : 'tcp'} : {}),
      devId: source.id,
      enabled: true,
    });
    forgetGpsCredentials(source.id);
    return {ok: true, text: handOverText(answer), answer};
  } catch (reason) {
    return {ok: false, error: messageOf(reason, T.hubUnreachable)};
  }
}
