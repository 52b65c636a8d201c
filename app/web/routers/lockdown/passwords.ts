// The rules a router's new admin password and a Wi-Fi key must meet before the app sends them.

import {PASSWORD_TEXTS} from './texts';

/**
 * Factory admin passwords of the routers the app manages, the first ones tried on a shared network
 * (compared ignoring case).
 */
export const FACTORY_PASSWORDS: readonly string[] = ['admin', 'password', 'goodlife', '12345678'];

export function isFactoryPassword(password: string | null | undefined): boolean {
  if (!password) return false;
  const lower = password.toLowerCase();
  return FACTORY_PASSWORDS.some((factory) => factory.toLowerCase() === lower);
}

/** Why `next` cannot be the router's new admin password; null when it can. */
export function adminPasswordProblem(next: string, current: string | null | undefined): string | null {
  if ([...next].length < 8) return PASSWORD_TEXTS.tooShort;
  if (isFactoryPassword(next)) return PASSWORD_TEXTS.factory;
  if (current !== null && current !== undefined && next === current) return PASSWORD_TEXTS.same;
  if (next !== next.trim()) return PASSWORD_TEXTS.spaces;
  return null;
}

/** Why `password` cannot be a Wi-Fi key (WPA2 takes 8 to 63 characters); null when it can. */
export function wifiPasswordProblem(password: string): string | null {
  const length = [...password].length;
  if (length < 8) return PASSWORD_TEXTS.wifiTooShort;
  if (length > 63) return PASSWORD_TEXTS.wifiTooLong;
  return null;
}
