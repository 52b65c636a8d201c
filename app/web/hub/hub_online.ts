// When the cloud last heard the vessel's hub: its own answer to the member's ID token, asked with
// a 10-second limit through the desktop shell's road; null when it has none or cannot be asked.

import {asRecord, parseJson} from '../base/json';
import {type CloudCallOptions, cloudCall} from '../cloud/cloud_call';

export const HEARD_TIMEOUT_MS = 10000;

export async function fetchHubHeardAt(vid: string, options: CloudCallOptions = {}): Promise<number | null> {
  const answer = await cloudCall(
    `/api/hub/online?vid=${encodeURIComponent(vid)}`,
    {method: 'GET', auth: 'member', road: 'native'},
    {...options, timeoutMs: HEARD_TIMEOUT_MS},
  );
  if (answer.kind !== 'answer' || !answer.ok) return null;
  const heard = asRecord(parseJson(answer.text)).lastHeardAt;
  return typeof heard === 'number' && heard > 0 ? heard : null;
}
