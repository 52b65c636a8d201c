// What the "Add Shelly Device" dialog says of each kind of device, word for word.

import type {ShellyRole} from '../shelly/shelly_rpc';

export const ROLE_LABELS: Readonly<Record<ShellyRole, string>> = {
  'High Power Sensor': 'High Power Sensor (120v/240v)',
  'Low Power Sensor': 'Low Power Sensor (10-26v)',
  'Flood Sensor': 'Flood Sensor',
  'Environmental Sensor': 'Environmental (Temp / Humidity)',
  Switch: 'Switch / Relay (fan, lights, fridge)',
};

/** Why a device is not armed, and what the app does about it. */
export const ARMING = {
  unknownDevice: 'The device did not say who it is, so no alert destination could be written to it.',
  signedOut: 'Sign in so the app can give the device its alert destinations: none is written yet.',
  noSecret:
    'This vessel’s webhook secret isn’t available here yet, so the cloud would refuse the device’s reports: no alert destination is written.',
  nothingTaken: 'The device did not accept its alert destinations.',
  armedTitle: 'Device Armed!',
  notArmedTitle: 'Device added — not armed yet',
  armedHub: 'It reports its alerts to the hub on the boat’s network and to the cloud.',
  armedCloud: 'It reports its alerts to the cloud.',
  laterSleepy:
    'The app writes its alert destinations the next time the sensor wakes while the app is open on the boat’s network — press its button to wake it.',
  laterAwake: 'While it is on this network, open it in Settings → Devices, and the app writes them then.',
} as const;

export const NAME_PLACEHOLDERS: Readonly<Record<ShellyRole, string>> = {
  'Flood Sensor': 'e.g. Bilge Flood Sensor',
  'Low Power Sensor': 'e.g. House Battery',
  'Environmental Sensor': 'e.g. Cabin Climate',
  Switch: 'e.g. Cabin Fan',
  'High Power Sensor': 'e.g. Shore Power',
};
