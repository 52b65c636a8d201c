// Device tokens for a router's agent (and a hub): minted by the cloud for one device id of the
// vessel, carried to the device and never kept here; revoked when the router is disconnected.

import {messageOf} from '../../base/errors';
import {asRecord} from '../../base/json';
import {callCloud, cloudErrorOf, idTokenOf, type RouterCloudOptions, vesselDeviceQuery, vesselOf} from '../cloud_calls';
import {CLOUD_ENROLL_PATH} from './agent_paths';
import {forgetHubLitePort} from './agent_port';

export type TokenOutcome = {ok: true; token: string} | {ok: false; error: string};
export type RevokeOutcome = {ok: true} | {ok: false; error: string};

export const TOKEN_TEXTS = {
  noVessel: 'No active vessel.',
  signInToConnect: 'Sign in to connect this router to the cloud.',
  signInToManage: 'Sign in to manage this router.',
  noToken: 'The server did not return a token.',
} as const;

export async function enrollDeviceToken(deviceId: string, options: RouterCloudOptions = {}): Promise<TokenOutcome> {
  // A new token means a new agent configuration: the router may come back on another port.
  forgetHubLitePort();
  const vid = vesselOf(options);
  if (vid === null) return {ok: false, error: TOKEN_TEXTS.noVessel};
  const token = await idTokenOf(options);
  if (!token) return {ok: false, error: TOKEN_TEXTS.signInToConnect};
  try {
    const reply = await callCloud(CLOUD_ENROLL_PATH, {method: 'POST', body: {vid, deviceId}, token}, options);
    if (!reply.ok) return {ok: false, error: cloudErrorOf(reply)};
    const minted = asRecord(reply.body).token;
    return typeof minted === 'string' && minted !== ''
      ? {ok: true, token: minted}
      : {ok: false, error: TOKEN_TEXTS.noToken};
  } catch (reason) {
    return {ok: false, error: messageOf(reason, TOKEN_TEXTS.noToken)};
  }
}

export async function revokeDeviceToken(deviceId: string, options: RouterCloudOptions = {}): Promise<RevokeOutcome> {
  const vid = vesselOf(options);
  if (vid === null) return {ok: false, error: TOKEN_TEXTS.noVessel};
  const token = await idTokenOf(options);
  if (!token) return {ok: false, error: TOKEN_TEXTS.signInToManage};
  try {
    const reply = await callCloud(
      `${CLOUD_ENROLL_PATH}${vesselDeviceQuery(vid, deviceId)}`,
      {method: 'DELETE', token},
      options,
    );
    return reply.ok ? {ok: true} : {ok: false, error: cloudErrorOf(reply)};
  } catch (reason) {
    return {ok: false, error: messageOf(reason, 'Revoke failed.')};
  }
}
