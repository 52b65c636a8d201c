// Running one action on a router the panel manages: its driver, its saved sign-in, the sign-in and
// the action; a refused sign-in asks for the password instead of showing a bare error. And the
// password prompt, which signs in with the typed password before keeping it.

import {messageOf} from '../../base/errors';
import type {RouterCloudOptions} from '../cloud_calls';
import type {RouterConnection, RouterCredentials, RouterDriver} from '../drivers/driver';
import {routerDriver} from '../drivers/registry';
import {SW_OS_TEXTS} from '../drivers/saltwhistler';
import {resolveRouterCredentials, saveRouterCredentials} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {PANEL_TEXTS} from './texts';

/** The admin user each driver signs in as when none was saved. */
export const DEFAULT_ADMIN_USERS: Readonly<Record<string, string>> = {
  glinet: 'root',
  peplink: 'admin',
  cradlepoint: 'admin',
  teltonika: 'admin',
  saltwhistler: 'root',
};

export function defaultAdminUser(vendor: string | undefined): string {
  return (vendor && DEFAULT_ADMIN_USERS[vendor]) || 'root';
}

export type RouterRun<T> =
  | {ok: true; value: T}
  | {ok: false; text: string /** The saved password looks refused: ask for it. */; askPassword: boolean};

export interface RouterActionContext {
  driver: RouterDriver;
  connection: RouterConnection;
  credentials: RouterCredentials;
}

/** A refused sign-in, as the drivers word it, but not the LAN-only admin-password failure. */
export function looksLikeRefusedSignIn(message: string): boolean {
  if (message === SW_OS_TEXTS.adminPasswordLanOnly) return false;
  return /sign-in failed|password/i.test(message);
}

export async function withRouter<T>(
  device: VesselDevice,
  action: (context: RouterActionContext) => Promise<T>,
  fallback: string = PANEL_TEXTS.unreachable,
  options: RouterCloudOptions = {},
): Promise<RouterRun<T>> {
  const driver = routerDriver(device.netVendor);
  if (!driver) return {ok: false, text: PANEL_TEXTS.noDriver, askPassword: false};
  const saved = await resolveRouterCredentials(device.id, options);
  if (driver.meta.needsCreds && !saved?.password)
    return {ok: false, text: PANEL_TEXTS.passwordNeeded, askPassword: true};
  const credentials = {
    username: saved?.username || defaultAdminUser(device.netVendor),
    password: saved?.password ?? '',
  };
  try {
    const connection = await driver.login(device, credentials);
    return {ok: true, value: await action({driver, connection, credentials})};
  } catch (reason) {
    const text = messageOf(reason, fallback);
    return {ok: false, text, askPassword: looksLikeRefusedSignIn(text)};
  }
}

/**
 * The password prompt: signs in with the typed password (as the saved user, else the driver's own
 * default user) and keeps it only when the router took it.
 */
export async function verifyAndSavePassword(
  device: VesselDevice,
  password: string,
  options: RouterCloudOptions = {},
): Promise<{ok: boolean; text: string}> {
  const driver = routerDriver(device.netVendor);
  if (!driver) return {ok: false, text: PANEL_TEXTS.noDriver};
  const saved = await resolveRouterCredentials(device.id, options);
  const credentials = {username: saved?.username || defaultAdminUser(device.netVendor), password};
  if (driver.meta.needsCreds) {
    try {
      await driver.login(device, credentials);
    } catch (reason) {
      return {ok: false, text: messageOf(reason, PANEL_TEXTS.refused)};
    }
  }
  await saveRouterCredentials(device.id, credentials, options);
  return {ok: true, text: driver.meta.needsCreds ? PANEL_TEXTS.verifiedSaved : PANEL_TEXTS.saved};
}
