// What the router modules need of the active vessel: its id and its device list (the vessel's
// `lt_devices` configuration key), read and changed. The vessel model owns these keys; until it
// provides itself here, the stand-in below reads and writes the same keys the way it does.

import {emitSettingsUpdated} from '../base/events';
import {isRecord, type JsonRecord} from '../base/json';
import {localStore} from '../base/storage';

/** A device of the vessel's list, with the fields the router modules read and write. */
export interface VesselDevice extends JsonRecord {
  id: string;
  name?: string;
  type?: string;
  role?: string;
  enabled?: boolean;
  localIp?: string;
  hubRole?: boolean;
  netVendor?: string;
  netHost?: string;
  netPort?: number | string | null;
  netManagedBy?: string;
  netAgentEnrolled?: boolean;
  netModel?: string;
  netFirmware?: string;
  netPollSec?: number | string;
  netGpsPollSec?: number | string;
  netProvidesGps?: boolean;
  netGpsKind?: string;
  netGpsDevice?: string;
  netGpsStreamPort?: number | string;
  netUsbGpsInstalledAt?: number;
  gpsSource?: string;
}

export interface RouterVessel {
  /** The active vessel's id; null when there is none. */
  activeVesselId(): string | null;
  devices(): VesselDevice[];
  /** Merges `changes` into the device with that id (a field set to undefined is removed) and announces it. */
  updateDevice(id: string, changes: Partial<VesselDevice>): void;
}

const DEVICES_KEY = 'lt_devices';

const storedVessel: RouterVessel = {
  activeVesselId: () => {
    const id = localStore.text('lt_active_vehicle_id');
    return id === null || id === '' ? null : id;
  },
  devices: () => localStore.list(DEVICES_KEY).filter((d): d is VesselDevice => isRecord(d) && typeof d.id === 'string'),
  updateDevice(id, changes) {
    const list = localStore.list(DEVICES_KEY);
    let changed = false;
    const next = list.map((device) => {
      if (!isRecord(device) || device.id !== id) return device;
      changed = true;
      const merged: JsonRecord = {...device, ...changes};
      for (const [key, value] of Object.entries(merged)) if (value === undefined) delete merged[key];
      return merged;
    });
    if (!changed) return;
    localStore.setJson(DEVICES_KEY, next);
    emitSettingsUpdated();
  },
};

let current: RouterVessel = storedVessel;

/** Sets the vessel the router modules use; answers the function that restores the previous one. */
export function provideRouterVessel(next: RouterVessel): () => void {
  const previous = current;
  current = next;
  return () => {
    if (current === next) current = previous;
  };
}

export function routerVessel(): RouterVessel {
  return current;
}
