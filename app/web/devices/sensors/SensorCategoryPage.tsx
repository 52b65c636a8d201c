// A systems page of one kind of sensor: a card for each Shelly sensor of that role.

import './sensors.css';

import {asList, parseJson} from '../../base/json';
import {useStoredText} from '../../base/use_stored';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {hasSwitches} from '../../vessel/systems_sections';
import {isDevice} from '../../vessel/vehicle_manager';
import {SensorCard} from './SensorCard';

export const SENSOR_CATEGORIES = {
  shore_power: {
    role: 'High Power Sensor',
    title: 'Shore Power (120v/240v)',
    color: '#f59e0b',
    word: 'high power sensors',
  },
  batteries: {role: 'Low Power Sensor', title: 'Batteries (10-26v)', color: '#0b7a4c', word: 'low power sensors'},
  flood: {role: 'Flood Sensor', title: 'High Water / Flood Sensors', color: '#3b82f6', word: 'flood sensors'},
  environment: {
    role: 'Environmental Sensor',
    title: 'Environment (Temp / Humidity)',
    color: '#a78bfa',
    word: 'environmental sensors',
  },
  switches: {role: 'Switch', title: 'Control', color: '#eab308', word: 'controls'},
} as const;

export type SensorCategory = keyof typeof SENSOR_CATEGORIES;

export function SensorCategoryPage({category}: {category: SensorCategory}) {
  const {role, title, color, word} = SENSOR_CATEGORIES[category];
  const devices = asList(parseJson(useStoredText(DEVICES_KEY)))
    .filter(isDevice)
    .filter((d) => d.type === 'shelly_sensor' && d.role === role);
  return (
    <section className="sensor-page" aria-label={title}>
      {/* The category's colour marks the title beside its words: several of these colours are too
          light to be read as text on the page. */}
      <h2 className="sensor-page-title" style={{borderLeftColor: color}}>
        {title}
      </h2>
      {devices.length === 0 ? (
        <p>{`No ${word} configured yet. Add one in Settings → Devices → + Add a device.`}</p>
      ) : (
        <div className="sensor-cards">
          {devices.map((device) => (
            <SensorCard key={device.id} device={device} />
          ))}
        </div>
      )}
    </section>
  );
}

/** The power page: batteries, shore power, and the switches when the vessel has one. */
export function PowerPage() {
  const hasSwitch = hasSwitches(asList(parseJson(useStoredText(DEVICES_KEY))).filter(isDevice));
  return (
    <>
      <SensorCategoryPage category="batteries" />
      <SensorCategoryPage category="shore_power" />
      {hasSwitch ? <SensorCategoryPage category="switches" /> : null}
    </>
  );
}
