// Adding a position source: the hub's search for NMEA feeds, the hand-over of a source the hub
// reads, and the source's record (kept on this device's list when the hub did not take it).

import {messageOf} from '../../base/errors';
import {newRecordId} from '../../base/ids';
import {PORT_RULE, readNumberField} from '../../base/number_field';
import {failed, type Outcome, succeeded} from '../../base/outcome';
import {isNativeBuild} from '../../platform/build_flags';
import {isDesktopShell} from '../../platform/hosts';
import {type DiscoveredNmea, hubDoor} from '../../routers/hub_door';
import {routerVessel, type VesselDevice} from '../../routers/vessel_access';
import {storeGpsCredentials} from '../gps_credentials';
import {gpsSourceKind, isHubReadGpsKind, isLiveGpsKind} from '../gps_source_kinds';
import {handGpsSourceToHub} from '../hand_to_hub';
import {POSITION_TEXTS} from '../texts';
import {GPS_WIZARD_TEXTS} from './texts';

export interface NmeaSearch {
  sources: DiscoveredNmea[];
  /** The one source with a fix, filled in for the member. */
  chosen: DiscoveredNmea | null;
  text: string | null;
}

/** The hub's search: the feeds it heard, one filled in when exactly one has a fix. */
export async function searchNmeaViaHub(): Promise<Outcome<NmeaSearch>> {
  try {
    const sources = await hubDoor().hubGpsDiscover();
    const withFix = sources.filter((s) => s.fix);
    return succeeded({
      sources,
      chosen: withFix.length === 1 ? (withFix[0] ?? null) : null,
      text: sources.length === 0 ? GPS_WIZARD_TEXTS.noneFound : null,
    });
  } catch (reason) {
    return failed(messageOf(reason, GPS_WIZARD_TEXTS.searchFailed));
  }
}

/** A found feed's button: "{protocol} {host}:{port}", its sentences and its fix. */
export function discoveredLabel(source: DiscoveredNmea): string {
  const sentences = source.sentences?.length ? ` · ${source.sentences.join(', ')}` : '';
  const fix = source.fix
    ? ` · ${source.fix.lat.toFixed(5)}, ${source.fix.lon.toFixed(5)}`
    : ` · ${GPS_WIZARD_TEXTS.noFixYet}`;
  return `${source.protocol} ${source.host}:${source.port}${sentences}${fix}`;
}

export interface GpsSourceForm {
  kind: string;
  name: string;
  host: string;
  port: number | null;
  protocol: 'tcp' | 'udp';
  username: string;
  password: string;
  pollSecs: number;
  mode: 'poll' | 'listen';
}

export interface AddedSource {
  id: string;
  viaHub: boolean;
  /** Why the hub did not take it, when this device reads it instead. */
  handOverFailure: string | null;
}

function canReadHere(kind: string): boolean {
  return kind === 'nmea' ? isDesktopShell() : isNativeBuild;
}

/** Adds a source: to the hub first when it reads the kind, then the record. */
export async function addGpsSource(
  form: GpsSourceForm,
  progress: (text: string) => void,
): Promise<Outcome<AddedSource>> {
  const kind = gpsSourceKind(form.kind);
  const host = form.host.trim();
  if (kind.needsHost && host === '' && !(form.kind === 'nmea' && form.protocol === 'udp'))
    return failed(GPS_WIZARD_TEXTS.enterAddress);
  // A port there is no such thing as is never saved (the poll would read another).
  if (form.port !== null) {
    const port = readNumberField(String(form.port), PORT_RULE);
    if (!port.ok) return failed(port.problem);
  }
  const id = newRecordId('gps');
  const port = form.port ?? kind.defaultPort;
  let viaHub = false;
  let why = '';
  if (isHubReadGpsKind(form.kind)) {
    progress(GPS_WIZARD_TEXTS.handing);
    const handed = await handGpsSourceToHub(
      {id, gpsSource: form.kind, gpsHost: host, gpsPort: port, gpsProtocol: form.protocol},
      {username: form.username, password: form.password},
    );
    viaHub = handed.ok;
    if (!handed.ok)
      why = handed.error === POSITION_TEXTS.hubUnreachable ? GPS_WIZARD_TEXTS.hubUnreachable : handed.error;
  }
  if (!viaHub && !canReadHere(form.kind)) return failed(GPS_WIZARD_TEXTS.cannotAdd(why));
  if (!viaHub && kind.needsCredentials) storeGpsCredentials(id, {username: form.username, password: form.password});
  const record: VesselDevice = {
    id,
    type: 'gps_source',
    role: 'GPS',
    name: form.name.trim() || kind.label,
    gpsSource: form.kind,
    ...(host ? {gpsHost: host} : {}),
    ...(form.port !== null ? {gpsPort: form.port} : {}),
    ...(form.kind === 'nmea' ? {gpsProtocol: form.protocol} : {}),
    gpsPollSec: Math.max(30, form.pollSecs || 120),
    gpsMode: isLiveGpsKind(form.kind) ? form.mode : 'poll',
    ...(viaHub ? {gpsViaHub: true} : {}),
  };
  routerVessel().addDevice(record);
  return succeeded({id, viaHub, handOverFailure: isHubReadGpsKind(form.kind) && !viaHub ? why : null});
}
