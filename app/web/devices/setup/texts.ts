// What the "Add Shelly Device" dialog says of each kind of device, word for word.

import type {ShellyRole} from '../shelly/shelly_rpc';

export const ROLE_LABELS: Readonly<Record<ShellyRole, string>> = {
  'High Power Sensor': 'High Power Sensor (120v/240v)',
  'Low Power Sensor': 'Low Power Sensor (10-26v)',
  'Flood Sensor': 'Flood Sensor',
  'Environmental Sensor': 'Environmental (Temp / Humidity)',
  Switch: 'Switch / Relay (fan, lights, fridge)',
};

export const NAME_PLACEHOLDERS: Readonly<Record<ShellyRole, string>> = {
  'Flood Sensor': 'e.g. Bilge Flood Sensor',
  'Low Power Sensor': 'e.g. House Battery',
  'Environmental Sensor': 'e.g. Cabin Climate',
  Switch: 'e.g. Cabin Fan',
  'High Power Sensor': 'e.g. Shore Power',
};
