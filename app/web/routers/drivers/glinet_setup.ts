// A new GL.iNet router before anyone signed in to it: whether it still waits for its first-time
// setup, and that setup (its admin password, and optionally its Wi-Fi), both without a session.

import {asRecord, type JsonRecord} from '../../base/json';
import {defined, textOf} from './driver';
import {LONG_MS} from './glinet_connection';
import {GLINET_RPC_TEXTS, GlinetRpcError, glinetUnauthenticatedCall} from './glinet_rpc';

/** Whether a router still waits for its first-time setup; its model and firmware. */
export async function glinetCheckInitialized(
  base: string,
): Promise<{initialized: boolean; model?: string; firmware?: string}> {
  const result = asRecord(await glinetUnauthenticatedCall(base, 'check_initialized'));
  return {
    ...defined({model: textOf(result.model), firmware: textOf(result.firmware_version)}),
    initialized: result.initialized !== false,
  };
}

/** First-time setup of a new router: its admin password, and optionally its Wi-Fi. */
export async function glinetFirstTimeSetup(
  base: string,
  password: string,
  ssid?: string,
  wifiPassword?: string,
): Promise<void> {
  const params: JsonRecord = {lang: 'auto', username: 'root', password};
  if (ssid) {
    params.ssid = ssid;
    if (wifiPassword) params.password_wifi = wifiPassword;
  }
  try {
    await glinetUnauthenticatedCall(base, 'init', params, LONG_MS);
  } catch (reason) {
    if (reason instanceof GlinetRpcError) {
      throw new Error(
        reason.message && reason.message !== 'RPC error' ? reason.message : GLINET_RPC_TEXTS.firstSetupRefused,
      );
    }
    throw reason;
  }
}
