// The vessel's shared secrets: the device password that locks its Shelly devices, its Wi-Fi that
// new sensors join, and the webhook secret its sensors put on every report. The cloud keeps each
// in custody per vessel; this keeps the active vessel's copy in local storage, fetches what is
// allowed and missing, and remembers refusals until the member's role changes. Every custody call
// swallows its failure; none of these values is ever logged.

import {config} from '../../base/config';
import {onWindowEvent} from '../../base/events';
import {isRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import {type CloudCallOptions, cloudCall} from '../../cloud/cloud_call';
import {can, type Role} from '../../vessel/roles';
import {whenVesselInCloud} from '../../vessel/vehicle_manager';
import {isDemoVessel, readActiveVehicleId} from '../../vessel/vessel_keys';

export const DEVICE_PASSWORD_KEY = 'sh_local_password';
export const DEVICE_PASSWORD_VID_KEY = 'sh_local_password_vid';
export const WEBHOOK_SECRET_KEY = 'sh_webhook_secret';
export const WEBHOOK_SECRET_VID_KEY = 'sh_webhook_secret_vid';
export const wifiKey = (vid: string) => `sh_wifi_${vid}`;

export interface VesselWifi {
  ssid: string;
  password: string;
  savedAt: number;
}

// ---- refusals remembered until the role changes ----

type DeniedKind = 'devicepw' | 'webhooksecret';
const denied = new Set<string>();
const deniedKey = (kind: DeniedKind, vid: string) => `${kind}\u0000${vid}`;

let listening = false;
function watchRoleChanges(): void {
  if (listening || typeof window === 'undefined') return;
  listening = true;
  onWindowEvent('role_updated', () => denied.clear());
}

function deny(kind: DeniedKind, vid: string): void {
  watchRoleChanges();
  denied.add(deniedKey(kind, vid));
}

const isDenied = (kind: DeniedKind, vid: string) => denied.has(deniedKey(kind, vid));

/**
 * Forgets every remembered refusal, for tests; in the app the role listener does it.
 * @internal
 */
export function clearDeniedSecrets(): void {
  denied.clear();
}

// ---- the role rule ----

export function canViewVesselSecrets({
  vid,
  role,
  isOwner,
  email,
}: {
  vid: string;
  role: unknown;
  isOwner: boolean;
  email?: string | null;
}): boolean {
  if (!vid || isDemoVessel(vid)) return false;
  const demo = config.signIn.demoEmail.trim().toLowerCase();
  if (demo && email && email.trim().toLowerCase() === demo) return false;
  return can({role: role as Role, isOwner}, 'view_secrets');
}

// ---- custody calls ----

async function custody(
  vid: string,
  path: string,
  request: {method: string; body?: unknown},
  options: CloudCallOptions,
): Promise<{status: number; body: unknown} | null> {
  // The cloud keeps a vessel's secrets only once it holds the vessel and its owner: asked sooner,
  // it refuses, and a refusal would be remembered.
  await whenVesselInCloud(vid);
  const answer = await cloudCall(path, {...request, auth: 'member'}, options);
  if (answer.kind === 'signed-out') {
    if ('failure' in answer) throw answer.failure;
    return null;
  }
  if (answer.kind === 'no-answer') throw answer.reason;
  let body: unknown = null;
  try {
    body = answer.text === '' ? null : JSON.parse(answer.text);
  } catch {
    body = null;
  }
  return {status: answer.status, body};
}

const is2xx = (status: number) => status >= 200 && status <= 299;
const stringMember = (body: unknown, name: string) =>
  isRecord(body) && typeof body[name] === 'string' ? (body[name] as string) : '';

// ---- the device password ----

export function cacheDevicePassword(vid: string, password: string): void {
  localStore.setText(DEVICE_PASSWORD_KEY, password);
  localStore.setText(DEVICE_PASSWORD_VID_KEY, vid);
}

/** The cached password when it is this vessel's; a cache without an owner is adopted. */
export function cachedDevicePassword(vid: string): string | null {
  const password = localStore.text(DEVICE_PASSWORD_KEY) ?? '';
  if (!password || !vid) return null;
  const owner = localStore.text(DEVICE_PASSWORD_VID_KEY) ?? '';
  if (owner === '') {
    localStore.setText(DEVICE_PASSWORD_VID_KEY, vid);
    return password;
  }
  return owner === vid ? password : null;
}

export async function resolveDevicePassword(vid: string, options: CloudCallOptions = {}): Promise<string | null> {
  const cached = cachedDevicePassword(vid);
  if (cached) return cached;
  if (!vid || isDemoVessel(vid) || isDenied('devicepw', vid)) return null;
  try {
    const answer = await custody(vid, `/api/devicepw?vid=${encodeURIComponent(vid)}`, {method: 'GET'}, options);
    if (!answer) return null;
    if (answer.status === 403) deny('devicepw', vid);
    if (!is2xx(answer.status)) return null;
    const password = stringMember(answer.body, 'password');
    if (!password) return null;
    cacheDevicePassword(vid, password);
    return password;
  } catch {
    return null;
  }
}

export async function storeDevicePassword(
  vid: string,
  password: string,
  {cacheLocally}: {cacheLocally: boolean},
  options: CloudCallOptions = {},
): Promise<boolean> {
  if (cacheLocally && password) cacheDevicePassword(vid, password);
  if (!vid || !password) return false;
  try {
    const answer = await custody(vid, '/api/devicepw', {method: 'POST', body: {vid, password}}, options);
    return answer !== null && is2xx(answer.status);
  } catch {
    return false;
  }
}

export const KEEP_RETRY_FIRST_MS = 5000;
export const KEEP_RETRY_MAX_MS = 300000;

/**
 * A new vessel's device password into custody, tried again with a growing wait until the cloud
 * keeps it: a refusal (the vessel not there yet, no connection) never drops it. Resolves once kept.
 */
export async function keepDevicePassword(
  vid: string,
  password: string,
  {cacheLocally}: {cacheLocally: boolean},
  options: CloudCallOptions & {wait?: (ms: number) => Promise<void>} = {},
): Promise<void> {
  // (`options` is also how a test points it at its cloud and its clock.)
  const wait = options.wait ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  let delayMs = KEEP_RETRY_FIRST_MS;
  while (!(await storeDevicePassword(vid, password, {cacheLocally}, options))) {
    if (!vid || !password) return;
    await wait(delayMs);
    delayMs = Math.min(KEEP_RETRY_MAX_MS, delayMs * 2);
  }
}

export function clearDevicePasswordCacheIfNot(vid: string): void {
  const owner = localStore.text(DEVICE_PASSWORD_VID_KEY) ?? '';
  if (owner !== '' && owner !== vid) {
    localStore.remove(DEVICE_PASSWORD_KEY);
    localStore.remove(DEVICE_PASSWORD_VID_KEY);
  }
}

// ---- the vessel's Wi-Fi ----

export function readVesselWifi(vid: string): VesselWifi | null {
  const value = localStore.json(wifiKey(vid));
  if (!isRecord(value) || typeof value.ssid !== 'string' || value.ssid.trim() === '') return null;
  return {
    ssid: value.ssid,
    password: typeof value.password === 'string' ? value.password : '',
    savedAt: typeof value.savedAt === 'number' ? value.savedAt : 0,
  };
}

export function saveVesselWifiLocal(vid: string, ssid: string, password: string, now = Date.now()): void {
  if (ssid.trim() === '') {
    localStore.remove(wifiKey(vid));
    return;
  }
  localStore.setJson(wifiKey(vid), {ssid: ssid.trim(), password, savedAt: now});
}

export async function saveVesselWifi(
  vid: string,
  ssid: string,
  password: string,
  options: CloudCallOptions = {},
): Promise<boolean> {
  saveVesselWifiLocal(vid, ssid, password);
  if (ssid.trim() === '' || !vid) return false;
  try {
    const body = {vid, ssid: ssid.trim(), password};
    const answer = await custody(vid, '/api/wificred', {method: 'POST', body}, options);
    return answer !== null && is2xx(answer.status);
  } catch {
    return false;
  }
}

export async function fetchVesselWifi(
  vid: string,
  role: unknown,
  isOwner: boolean,
  options: CloudCallOptions = {},
): Promise<VesselWifi | null> {
  if (!canViewVesselSecrets({vid, role, isOwner})) return null;
  const local = readVesselWifi(vid);
  if (local) return local;
  try {
    const answer = await custody(vid, `/api/wificred?vid=${encodeURIComponent(vid)}`, {method: 'GET'}, options);
    if (!answer || !is2xx(answer.status)) return null;
    const ssid = stringMember(answer.body, 'ssid').trim();
    if (!ssid) return null;
    const password = stringMember(answer.body, 'password');
    saveVesselWifiLocal(vid, ssid, password);
    return readVesselWifi(vid);
  } catch {
    return null;
  }
}

export async function forgetVesselWifi(vid: string, options: CloudCallOptions = {}): Promise<void> {
  localStore.remove(wifiKey(vid));
  try {
    await custody(vid, `/api/wificred?vid=${encodeURIComponent(vid)}`, {method: 'DELETE'}, options);
  } catch {
    // The cloud's copy stays until the next try.
  }
}

export function vesselWifiIfAllowed(vid: string, role: unknown, isOwner: boolean): VesselWifi | null {
  return canViewVesselSecrets({vid, role, isOwner}) ? readVesselWifi(vid) : null;
}

// ---- the webhook secret ----

export function cachedWebhookSecret(vid: string = readActiveVehicleId()): string {
  const secret = localStore.text(WEBHOOK_SECRET_KEY) ?? '';
  const owner = localStore.text(WEBHOOK_SECRET_VID_KEY) ?? '';
  if (!secret || (owner !== '' && owner !== vid)) return '';
  return secret;
}

export async function fetchWebhookSecret(
  vid: string,
  options: CloudCallOptions = {},
): Promise<{secret: string; retryable: boolean}> {
  if (!vid || isDemoVessel(vid) || isDenied('webhooksecret', vid)) return {secret: '', retryable: false};
  let answer: {status: number; body: unknown} | null;
  try {
    answer = await custody(vid, `/api/webhooksecret?vid=${encodeURIComponent(vid)}`, {method: 'GET'}, options);
  } catch {
    return {secret: '', retryable: true};
  }
  if (!answer) return {secret: '', retryable: false};
  if (!is2xx(answer.status)) {
    if (answer.status === 403) deny('webhooksecret', vid);
    const retryable = answer.status === 404 || answer.status === 429 || answer.status >= 500;
    return {secret: '', retryable};
  }
  const secret = stringMember(answer.body, 'secret');
  if (secret) {
    localStore.setText(WEBHOOK_SECRET_KEY, secret);
    localStore.setText(WEBHOOK_SECRET_VID_KEY, vid);
  }
  return {secret, retryable: secret === ''};
}

export async function vesselWebhookSecret({vid}: {vid?: string} = {}, options: CloudCallOptions = {}): Promise<string> {
  const target = vid || readActiveVehicleId();
  const cached = cachedWebhookSecret(target);
  if (cached) return cached;
  return (await fetchWebhookSecret(target, options)).secret;
}

/** Fetches the vessel's device password and webhook secret in the background, for set-up to find. */
export function fetchVesselSecrets(vid: string, options: CloudCallOptions = {}): void {
  void resolveDevicePassword(vid, options);
  void vesselWebhookSecret({vid}, options);
}
