// Hardware addresses as the lockdown lists them: one normal form (lower case, ':'), and the
// addresses that cannot stand for one device.

import {MAC_TEXTS} from './texts';

const MAC = /^([0-9a-f]{2})([:-][0-9a-f]{2}){5}$/i;

/** "00:1a:2b:3c:4d:5e" for any case and either separator; null when it is not a MAC. */
export function normalizeMac(text: string | null | undefined): string | null {
  const trimmed = (text ?? '').trim();
  if (!MAC.test(trimmed)) return null;
  return trimmed.toLowerCase().replaceAll('-', ':');
}

const firstOctet = (mac: string) => Number.parseInt(mac.slice(0, 2), 16);

/** Why this address cannot be an approved device; null when it can. */
export function macProblem(text: string): string | null {
  const mac = normalizeMac(text);
  if (mac === null) return MAC_TEXTS.notMac;
  // The multicast bit first: ff:ff:ff:ff:ff:ff is the broadcast address itself.
  if ((firstOctet(mac) & 1) === 1) return MAC_TEXTS.broadcast;
  if (mac === '00:00:00:00:00:00' || mac === 'ff:ff:ff:ff:ff:ff') return MAC_TEXTS.placeholder;
  return null;
}

/** The warning for a randomised address, when the device list covers Wi-Fi. */
export function privateMacWarning(text: string, deviceAcl: string): string | null {
  if (deviceAcl !== 'wireless' && deviceAcl !== 'both') return null;
  const mac = normalizeMac(text);
  if (mac === null) return null;
  return (firstOctet(mac) & 2) === 2 ? MAC_TEXTS.privateWifi : null;
}
