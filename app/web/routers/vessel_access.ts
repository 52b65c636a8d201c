// What the router modules need of the active vessel: its id and its device list, read and
// changed (the vessel model's, which tests replace with one in memory), and the vessel's secrets,
// which start-up provides from the secrets client above this area (used before that, they throw).

import {isRecord, type JsonRecord} from '../base/json';
import {seam} from '../base/seam';
import {addDevice, getActiveVehicleId, getDevices, removeDevice, updateDevice} from '../vessel/vehicle_manager';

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
  /** Adds a device to the list and announces it. */
  addDevice(device: VesselDevice): void;
  /** Takes a device off the list and announces it. */
  removeDevice(id: string): void;
}

/** What the router set-up needs of the vessel's secrets (co-owners only): its Device Password and saved Wi-Fi. */
export interface VesselSecrets {
  /** The vessel's Device Password; null when it cannot be had (no access, no connection). */
  devicePassword(): Promise<string | null>;
  /** The vessel's saved Wi-Fi; null when none is saved (or it cannot be had). */
  savedWifi(): Promise<{ssid: string; password: string} | null>;
}

// The vessel model's active vessel and device list (a field set to undefined is dropped when the
// list is stored).
const storedVessel: RouterVessel = {
  activeVesselId: () => getActiveVehicleId() || null,
  devices: () => getDevices().filter((d): d is VesselDevice => isRecord(d)),
  updateDevice: (id, changes) => void updateDevice(id, changes),
  addDevice: (device) => addDevice(device),
  removeDevice: (id) => void removeDevice(id),
};

const vessel = seam<RouterVessel>('the vessel of the router modules', {
  activeVesselId: true,
  devices: true,
  updateDevice: true,
  addDevice: true,
  removeDevice: true,
});

/** Sets the vessel the router modules use; answers the function that restores the previous one. */
export const provideRouterVessel = (next: RouterVessel): (() => void) => vessel.provide(next);

provideRouterVessel(storedVessel);

export const routerVessel = (): RouterVessel => vessel.get();

const secrets = seam<VesselSecrets>('the vessel secrets of the router modules', {
  devicePassword: true,
  savedWifi: true,
});

export const provideVesselSecrets = (next: VesselSecrets): (() => void) => secrets.provide(next);

export const vesselSecrets = (): VesselSecrets => secrets.get();
