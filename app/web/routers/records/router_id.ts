// The id of a router's device record: from its MAC when it has one, so that the same router added
// twice is one record; else from its serial; else random.

import {newRecordId, recordIdPrefix} from '../../base/ids';

export function routerDeviceId(
  mac: string | null | undefined,
  random: () => number = Math.random,
  serial?: string | null,
): string {
  const prefix = recordIdPrefix('net');
  const hex = (mac ?? '').toLowerCase().replace(/[^0-9a-f]/g, '');
  if (hex.length === 12) return `${prefix}${hex}`;
  const letters = (serial ?? '').toLowerCase().replace(/[^0-9a-z]/g, '');
  if (letters.length >= 8) return `${prefix}${letters.slice(0, 40)}`;
  return newRecordId('net', random);
}
