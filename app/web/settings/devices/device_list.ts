// The Devices tab's rules: the groups of the configuration list, each row's kind line, the
// battery presets, and the removal of a device with what it leaves behind on the hub, on its
// router and in this device's credential stores.

import type {JsonRecord} from '../../base/json';
import {isHubDevice} from '../../routers/connectivity/hub_status';
import type {VesselDevice} from '../../vessel/vehicle_manager';

export const DEVICE_GROUPS = [
  {label: 'Location / GPS', icon: '📡', matches: (d: JsonRecord) => d.type === 'gps_source'},
  {label: 'Connectivity', icon: '📶', matches: (d: JsonRecord) => d.type === 'network_device'},
  {label: 'Fresh Water', icon: '🚰', matches: (d: JsonRecord) => d.type === 'linktap_valve'},
  {label: 'High Water/Flood', icon: '🌊', matches: (d: JsonRecord) => d.role === 'Flood Sensor'},
  {label: 'Batteries', icon: '🔋', matches: (d: JsonRecord) => d.role === 'Low Power Sensor'},
  {label: 'Shore Power', icon: '⚡', matches: (d: JsonRecord) => d.role === 'High Power Sensor'},
  {label: 'Environment', icon: '🌡️', matches: (d: JsonRecord) => d.role === 'Environmental Sensor'},
  {label: 'Control', icon: '🔌', matches: (d: JsonRecord) => d.role === 'Switch'},
] as const;

/** Each group with its devices; a device is listed in every group it matches. */
export function groupDevices(devices: readonly VesselDevice[]) {
  return DEVICE_GROUPS.map((group) => ({...group, devices: devices.filter((d) => group.matches(d))}));
}

const firstText = (...values: unknown[]) =>
  values.find((value): value is string => typeof value === 'string' && value !== '');

/** The line under a device's name: its kind, " · " and its best identifier. */
export function deviceKindLine(device: VesselDevice): string {
  let kind = '⚡ Shelly Sensor';
  let detail: string | undefined;
  if (device.type === 'linktap_valve') kind = '🚰 LinkTap Valve';
  else if (device.type === 'gps_source') kind = '📡 GPS Source';
  else if (device.type === 'camera') kind = '📷 Camera';
  else if (device.type === 'network_device') kind = isHubDevice(device) ? '🖥️ Hub' : '📶 Router';
  else if (device.role === 'Switch') kind = '🔌 Shelly Switch';
  if (device.type === 'gps_source')
    detail = firstText(device.linktapDeviceId, device.shellyDeviceId, device.gpsHost, device.gpsSource);
  else if (device.type === 'network_device')
    detail = firstText(device.linktapDeviceId, device.shellyDeviceId, device.netHost, device.netVendor);
  else detail = firstText(device.linktapDeviceId, device.shellyDeviceId);
  return `${kind} · ${detail ?? device.id}`;
}

/** A device's shown name: its name, else its role. */
export const deviceName = (device: VesselDevice) => firstText(device.name, device.role) ?? device.id;

/** Battery-powered: as stored, or for a flood sensor that never said, yes. */
export function isBatteryPowered(device: VesselDevice): boolean {
  if (typeof device.batteryPowered === 'boolean') return device.batteryPowered;
  return device.role === 'Flood Sensor';
}

export type Thresholds = {crit: number; low: number; normal: number; charge: number; over: number};

export const BATTERY_PRESETS: readonly {
  type: string;
  label: string;
  volts: Partial<Record<'12' | '24', Thresholds>>;
}[] = [
  {
    type: 'flooded',
    label: 'Flooded Lead-Acid',
    volts: {
      '12': {crit: 11.8, low: 12.2, normal: 12.6, charge: 13.6, over: 15},
      '24': {crit: 23.6, low: 24.4, normal: 25.2, charge: 27.2, over: 30},
    },
  },
  {
    type: 'agm',
    label: 'AGM (Sealed)',
    volts: {
      '12': {crit: 11.8, low: 12, normal: 12.8, charge: 13.6, over: 14.7},
      '24': {crit: 23.6, low: 24, normal: 25.6, charge: 27.2, over: 29.4},
    },
  },
  {
    type: 'gel',
    label: 'Gel',
    volts: {
      '12': {crit: 11.8, low: 12, normal: 12.8, charge: 13.5, over: 14.2},
      '24': {crit: 23.6, low: 24, normal: 25.6, charge: 27, over: 28.4},
    },
  },
  {
    type: 'lifepo4',
    label: 'Lithium (LiFePO₄)',
    volts: {
      '12': {crit: 12, low: 12.8, normal: 13.2, charge: 13.8, over: 14.6},
      '24': {crit: 24, low: 25.6, normal: 26.4, charge: 27.6, over: 29.2},
    },
  },
  {type: 'custom', label: 'Custom (manual)', volts: {}},
];

/** The thresholds a battery type and system fill in; none for the custom type. */
export function presetThresholds(type: string, system: string): Thresholds | null {
  const preset = BATTERY_PRESETS.find((p) => p.type === type);
  return preset?.volts[system === '24' ? '24' : '12'] ?? null;
}

/** A battery threshold as typed, stored to one decimal. */
export const roundVolts = (value: number) => Math.round(value * 10) / 10;

/** What a removal reaches outside the device list; each step's failure is ignored. */
export interface RemovalSteps {
  factoryReset: (host: string) => Promise<unknown>;
  routerAction: (body: JsonRecord) => Promise<unknown>;
  hubGpsConfigure: (body: JsonRecord) => Promise<unknown>;
  getDevices: () => VesselDevice[];
  updateDevice: (id: string, changes: JsonRecord) => unknown;
  removeDevice: (id: string) => unknown;
  forgetGpsCredentials: (id: string) => void;
  forgetRouterCredentials: (id: string) => Promise<unknown>;
  revokeDeviceToken: (id: string) => Promise<unknown>;
}

const quietly = async (work: () => unknown) => {
  try {
    await work();
  } catch {
    // The device leaves the app whatever the hub, the router or the device answered.
  }
};

export async function removeDeviceWithSideEffects(
  device: VesselDevice,
  factoryReset: boolean,
  steps: RemovalSteps,
): Promise<void> {
  const localIp = typeof device.localIp === 'string' ? device.localIp : '';
  if (device.type === 'shelly_sensor' && factoryReset && localIp !== '') {
    await quietly(() => steps.factoryReset(localIp));
  }
  if (device.type === 'gps_source') {
    if (typeof device.gpsRouterId === 'string' && device.gpsRouterId !== '') {
      const routerId = device.gpsRouterId;
      await quietly(() => steps.routerAction({action: 'gps', id: routerId, gpsEnabled: false}));
      if (steps.getDevices().some((d) => d.id === routerId)) {
        await quietly(() => steps.updateDevice(routerId, {netProvidesGps: false}));
      }
    } else if (device.gpsViaHub === true) {
      await quietly(() =>
        steps.hubGpsConfigure({
          kind: typeof device.gpsSource === 'string' ? device.gpsSource : '',
          host: typeof device.gpsHost === 'string' ? device.gpsHost : '',
          port: device.gpsPort,
          devId: device.id,
          enabled: false,
        }),
      );
    }
  }
  if (device.type === 'network_device' && device.netManagedBy === 'hub') {
    await quietly(() => steps.routerAction({action: 'remove', id: device.id}));
    for (const source of steps.getDevices()) {
      if (source.type === 'gps_source' && source.gpsRouterId === device.id)
        await quietly(() => steps.removeDevice(source.id));
    }
  }
  await quietly(() => steps.removeDevice(device.id));
  if (device.type === 'gps_source') await quietly(() => steps.forgetGpsCredentials(device.id));
  if (device.type === 'network_device') {
    await quietly(() => steps.forgetRouterCredentials(device.id));
    await quietly(() => steps.revokeDeviceToken(device.id));
  }
}
