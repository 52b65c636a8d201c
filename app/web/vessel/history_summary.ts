// One line for a configuration history entry the cloud wrote: the devices added and removed by
// name, then the other keys that changed, as a person reads them.
//
//   historySummary({changed: {lt_unit: …, lt_devices: …}, devicesAdded: [{id: 'a', name: 'Bilge'}]})
//   // "Added: Bilge · unit"

import {isRecord, type JsonRecord} from '../base/json';
import {DEVICES_KEY, LOCATION_KEY} from './config_keys';
import {keyLabel} from './texts';

/** The names of an entry's device list: each device's name, else its id. */
function deviceNames(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const names: string[] = [];
  for (const device of value) {
    if (!isRecord(device)) continue;
    const name = typeof device.name === 'string' && device.name !== '' ? device.name : device.id;
    if (typeof name === 'string' && name !== '') names.push(name);
  }
  return names;
}

export function historySummary(entry: JsonRecord): string {
  const added = deviceNames(entry.devicesAdded);
  const removed = deviceNames(entry.devicesRemoved);
  const parts: string[] = [];
  if (added.length > 0) parts.push(`Added: ${added.join(', ')}`);
  if (removed.length > 0) parts.push(`Removed: ${removed.join(', ')}`);
  const devicesNamed = added.length > 0 || removed.length > 0;
  const keys = Object.keys(isRecord(entry.changed) ? entry.changed : {}).filter(
    (key) => key !== LOCATION_KEY && !(key === DEVICES_KEY && devicesNamed),
  );
  if (keys.length > 0) parts.push(keys.map(keyLabel).join(', '));
  return parts.join(' · ');
}
