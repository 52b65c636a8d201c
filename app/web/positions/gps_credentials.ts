// A position source's sign-in, kept only on this device under "gps_cred_{id}"; when it holds
// neither a user nor a password the router's own saved sign-in ("net_cred_{id}") stands in.

import {asRecord} from '../base/json';
import {localStore} from '../base/storage';

export interface GpsCredentials {
  username: string;
  password: string;
}

export const gpsCredentialsKey = (id: string) => `gps_cred_${id}`;
const routerCredentialsKey = (id: string) => `net_cred_${id}`;

const text = (value: unknown) => (typeof value === 'string' ? value : '');

function readPair(key: string): GpsCredentials {
  const stored = asRecord(localStore.json(key));
  return {username: text(stored.username), password: text(stored.password)};
}

/** Written only when a user or a password is set; otherwise the entry goes. */
export function storeGpsCredentials(id: string, credentials: GpsCredentials): void {
  if (credentials.username || credentials.password) localStore.setJson(gpsCredentialsKey(id), credentials);
  else localStore.remove(gpsCredentialsKey(id));
}

export function readGpsCredentials(id: string): GpsCredentials {
  const own = readPair(gpsCredentialsKey(id));
  if (own.username || own.password) return own;
  return readPair(routerCredentialsKey(id));
}

export function forgetGpsCredentials(id: string): void {
  localStore.remove(gpsCredentialsKey(id));
}
