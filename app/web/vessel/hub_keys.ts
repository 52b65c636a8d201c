// The cloud's call that sends a vessel's hub its members' keys again, after the crew changed. It
// names a hub path, but it is a call of the cloud: the hub itself is never asked here.

import {type CloudCallOptions, cloudWrite} from '../cloud/cloud_write';

export const KEY_REFRESH_TIMEOUT_MS = 8000;

/** Asks the cloud to send the vessel's hub its new member keys; failures are ignored. */
export async function refreshHubKeys(vid: string, options: CloudCallOptions = {}): Promise<void> {
  try {
    await cloudWrite('/api/hub/keys/refresh', {vid}, {}, {...options, timeoutMs: KEY_REFRESH_TIMEOUT_MS});
  } catch {
    // The hub picks the keys up on its own later.
  }
}
