// When the cloud last heard the vessel's hub: its own answer to the member's ID token, asked with
// a 10-second limit; null when it has none or cannot be asked.

import {asRecord} from '../base/json';
import {type CloudCallOptions, resolveWorkerBase} from '../cloud/cloud_write';
import {cloudSession} from '../cloud/session';
import {nativeFetch} from '../platform/lan_fetch';

export const HEARD_TIMEOUT_MS = 10000;

export async function fetchHubHeardAt(vid: string, options: CloudCallOptions = {}): Promise<number | null> {
  const token = await (options.getIdToken ?? (() => cloudSession().idToken()))().catch(() => null);
  if (!token) return null;
  try {
    const response = await nativeFetch(
      `${resolveWorkerBase(options.workerBase)}/api/hub/online?vid=${encodeURIComponent(vid)}`,
      {headers: {Authorization: `Bearer ${token}`}, timeoutMs: HEARD_TIMEOUT_MS},
    );
    if (!response.ok) return null;
    const heard = asRecord(await response.json()).lastHeardAt;
    return typeof heard === 'number' && heard > 0 ? heard : null;
  } catch {
    return null;
  }
}
