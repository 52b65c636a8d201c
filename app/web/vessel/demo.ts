// The shared demo vessel "demo-vehicle": any signed-in user may put it on their list, and a shared
// demo account lets a visitor in without signing up. It is read-only: nothing is pushed, created,
// deleted or fetched for it. Removing it here leaves a tombstone, so the account's "show the demo"
// flag cannot bring it back on this device until the user shows it again.

import type {SignInService} from '../auth/sign_in_service';
import {config} from '../base/config';
import {messageOf} from '../base/errors';
import {emitSettingsUpdatedFromCloud} from '../base/events';
import {setShowDemoVessel} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {cloudSession} from '../cloud/session';
import {VESSEL_NAME_KEY} from './config_keys';
import {DEMO_FAILED, DEMO_UNAVAILABLE, DEMO_VESSEL_NAME} from './texts';
import {removeVehicleFromDevice, switchVehicle} from './vehicle_manager';
import {
  DELETED_VEHICLES_KEY,
  DEMO_VEHICLE_ID,
  isDemoVessel,
  isTombstoned,
  readActiveVehicleId,
  readVehiclesMap,
  removeFromIdList,
  writeVehiclesMap,
} from './vessel_keys';

export {DEMO_VEHICLE_ID, isDemoVessel};

/** The shared demo account's address (trimmed, any case). */
export function isDemoEmail(email: string | null | undefined, demoEmail = config.signIn.demoEmail): boolean {
  const wanted = demoEmail.trim().toLowerCase();
  return wanted !== '' && (email ?? '').trim().toLowerCase() === wanted;
}

/** The page was opened with the demo link: the query's `demo` is "1". */
export function isDemoLink(query: string | URLSearchParams): boolean {
  const params = typeof query === 'string' ? new URLSearchParams(query) : query;
  return params.get('demo') === '1';
}

/** The address without the demo link parameter, the rest of the query and the fragment kept. */
export function withoutDemoLink(href: string): string {
  const url = new URL(href);
  url.searchParams.delete('demo');
  return `${url.pathname}${url.search}${url.hash}`;
}

function putOnList(): void {
  const map = readVehiclesMap();
  if (!(DEMO_VEHICLE_ID in map)) {
    map[DEMO_VEHICLE_ID] = {id: DEMO_VEHICLE_ID, config: {[VESSEL_NAME_KEY]: DEMO_VESSEL_NAME}};
    writeVehiclesMap(map);
  }
  removeFromIdList(DELETED_VEHICLES_KEY, DEMO_VEHICLE_ID);
}

/** Puts the demo vessel on the list, clears its tombstone and makes it active. */
export function addDemoVehicle(): string {
  putOnList();
  switchVehicle(DEMO_VEHICLE_ID);
  return DEMO_VEHICLE_ID;
}

/** Takes the demo vessel off the list with a tombstone; another vessel, or none, becomes active. */
export function removeDemoVehicle(): void {
  if (!(DEMO_VEHICLE_ID in readVehiclesMap())) return;
  removeVehicleFromDevice(DEMO_VEHICLE_ID);
}

/** Brings the demo vessel back unless it is on the list or was removed here; active only when none is. */
export function restoreDemoVehicle(): boolean {
  if (DEMO_VEHICLE_ID in readVehiclesMap() || isTombstoned(DEMO_VEHICLE_ID)) return false;
  putOnList();
  const active = readActiveVehicleId();
  if (active === '' || !(active in readVehiclesMap())) switchVehicle(DEMO_VEHICLE_ID);
  emitSettingsUpdatedFromCloud();
  return true;
}

async function rememberOnAccount(show: boolean, options: CloudCallOptions): Promise<void> {
  if (!cloudSession().uid() && !options.getIdToken) return;
  try {
    await setShowDemoVessel(show, options);
  } catch (reason) {
    console.warn(`remembering the demo boat (${show}) failed:`, reason);
  }
}

/** "Load the demo boat": on the list and active, and remembered on the account. */
export async function showDemoVessel(options: CloudCallOptions = {}): Promise<void> {
  addDemoVehicle();
  await rememberOnAccount(true, options);
}

/** "Remove demo boat": off the list here, and forgotten on the account. */
export async function hideDemoVessel(options: CloudCallOptions = {}): Promise<void> {
  removeDemoVehicle();
  await rememberOnAccount(false, options);
}

const DEMO_MISSING = new Set(['auth/user-not-found', 'auth/invalid-credential', 'auth/wrong-password']);

/** The sentence for a failed demo sign-in. */
export function demoSignInError(reason: unknown): string {
  const code =
    typeof reason === 'object' && reason !== null && 'code' in reason ? (reason as {code: unknown}).code : '';
  if (typeof code === 'string' && DEMO_MISSING.has(code)) return DEMO_UNAVAILABLE;
  return messageOf(reason, DEMO_FAILED);
}

/** Signs in with the shared demo account; answers null, or the sentence that says why not. */
export async function signInToDemo(signIn: SignInService, settings = config.signIn): Promise<string | null> {
  if (settings.demoEmail === '' || settings.demoPassword === '') return DEMO_UNAVAILABLE;
  try {
    await signIn.signInWithPassword(settings.demoEmail, settings.demoPassword);
    return null;
  } catch (reason) {
    return demoSignInError(reason);
  }
}
