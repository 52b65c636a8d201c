// The vessel's read token for outside tools: fetched, created (or replaced) and revoked through
// one cloud endpoint. The token is the cloud's secret; the screen shows it only when asked.
//
//   const answer = await createIntegrationToken(vid, 'safe');
//   if (answer.ok) show(answer.state.token);

import {messageOf} from '../base/errors';
import {isRecord} from '../base/json';
import {type CloudCallOptions, cloudCall} from '../cloud/cloud_call';

export const TOKEN_SCOPES = [
  {
    scope: 'read',
    label: 'Status only',
    description: 'Can read this vessel and change nothing. Right for dashboards and alerts.',
  },
  {
    scope: 'safe',
    label: 'Status + close the valve',
    description:
      'Can also shut the water off — never turn it on. If this token is ever stolen, the worst it can do is close a valve.',
  },
  {
    scope: 'control',
    label: 'Status + open and close the valve',
    description:
      'Can also turn the water ON, always for a limited time. Only choose this if something you trust needs to open the valve.',
  },
] as const;
export type TokenScope = (typeof TOKEN_SCOPES)[number]['scope'];

export const isTokenScope = (value: unknown): value is TokenScope => TOKEN_SCOPES.some((s) => s.scope === value);
export const scopeInfo = (scope: TokenScope | null) => TOKEN_SCOPES.find((s) => s.scope === scope) ?? TOKEN_SCOPES[0];

export interface IntegrationTokenState {
  token: string | null;
  scope: TokenScope | null;
  createdAt: number | null;
}

export const EMPTY_TOKEN_STATE: IntegrationTokenState = {token: null, scope: null, createdAt: null};

export const TOKEN_PATH = '/api/integration/token';
export const SIGN_IN_FOR_INTEGRATION = 'Sign in to manage this vessel’s integration.';
export const SESSION_EXPIRED = 'Your session expired — sign in again.';
export const INTEGRATION_REFUSED = 'Only the owner and co-owners can manage this vessel’s integration.';
export const couldNotReach = (status: number) => `Could not reach the cloud (${status}).`;
export const couldNotReachBecause = (message: string) => `Could not reach the cloud: ${message}`;

export type TokenAnswer = {ok: true; state: IntegrationTokenState} | {ok: false; error: string};

function readState(text: string): IntegrationTokenState {
  let body: unknown = {};
  try {
    body = JSON.parse(text);
  } catch {
    body = {};
  }
  const answer = isRecord(body) ? body : {};
  return {
    token: typeof answer.token === 'string' && answer.token !== '' ? answer.token : null,
    scope: isTokenScope(answer.scope) ? answer.scope : null,
    createdAt: typeof answer.createdAt === 'number' && Number.isFinite(answer.createdAt) ? answer.createdAt : null,
  };
}

export async function integrationTokenCall(
  method: 'GET' | 'POST' | 'DELETE',
  vid: string,
  options: CloudCallOptions = {},
  scope: TokenScope = 'read',
): Promise<TokenAnswer> {
  const path = method === 'POST' ? TOKEN_PATH : `${TOKEN_PATH}?vid=${encodeURIComponent(vid)}`;
  const answer = await cloudCall(
    path,
    {method, auth: 'member', ...(method === 'POST' ? {body: {vid, scope}} : {})},
    options,
  );
  if (answer.kind === 'signed-out') return {ok: false, error: SIGN_IN_FOR_INTEGRATION};
  if (answer.kind === 'no-answer') return {ok: false, error: couldNotReachBecause(messageOf(answer.reason))};
  if (answer.status === 401) return {ok: false, error: SESSION_EXPIRED};
  if (answer.status === 403) return {ok: false, error: INTEGRATION_REFUSED};
  if (answer.status < 200 || answer.status > 299) return {ok: false, error: couldNotReach(answer.status)};
  return {ok: true, state: method === 'DELETE' ? EMPTY_TOKEN_STATE : readState(answer.text)};
}

export const readIntegrationToken = (vid: string, options?: CloudCallOptions) =>
  integrationTokenCall('GET', vid, options);
export const createIntegrationToken = (vid: string, scope: TokenScope = 'read', options?: CloudCallOptions) =>
  integrationTokenCall('POST', vid, options, scope);
export const revokeIntegrationToken = (vid: string, options?: CloudCallOptions) =>
  integrationTokenCall('DELETE', vid, options);

/** The question "Rotate" asks first. */
export function rotateQuestion(current: TokenScope | null, chosen: TokenScope): string {
  if (current !== null && current !== chosen) {
    return `Create a new token with "${scopeInfo(chosen).label}"? The current one stops working immediately.`;
  }
  return 'Create a new token? Anything using the current one stops working immediately.';
}
