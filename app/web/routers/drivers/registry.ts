// The router drivers by vendor key, and the one question every screen asks of a driver: does it
// still need the router's password.

import {cradlepointDriver} from './cradlepoint';
import type {RouterCredentials, RouterDriver} from './driver';
import {glinetDriver} from './glinet';
import {peplinkDriver} from './peplink';
import {saltwhistlerDriver} from './saltwhistler';
import {starlinkDriver} from './starlink';

export const ROUTER_DRIVERS: Readonly<Record<string, RouterDriver>> = {
  glinet: glinetDriver,
  peplink: peplinkDriver,
  cradlepoint: cradlepointDriver,
  starlink: starlinkDriver,
  saltwhistler: saltwhistlerDriver,
};

export function routerDriver(vendor: string | undefined | null): RouterDriver | null {
  if (!vendor || !Object.hasOwn(ROUTER_DRIVERS, vendor)) return null;
  return ROUTER_DRIVERS[vendor] ?? null;
}

/** The driver needs credentials and none with a password is at hand. */
export function routerNeedsPassword(
  driver: RouterDriver | null,
  credentials: Partial<RouterCredentials> | null | undefined,
): boolean {
  return driver?.meta.needsCreds === true && !credentials?.password;
}
