// The units, the temperature unit and the time zone the vessel's figures are shown in.

import {platformZones, type SettingsFieldSetter, type SettingsRecord} from '../settings_record';

export function UnitsCard({
  record,
  setField,
  refusal = '',
}: {
  record: SettingsRecord;
  setField: SettingsFieldSetter;
  /** Why this member may not change them; empty when they may. */
  refusal?: string;
}) {
  const locked = refusal !== '';
  const zones = platformZones();
  const shownZones = zones.length > 0 ? zones : [record.timeZone];
  const matched = record.unitSystem === 'metric' ? '°C' : '°F';
  return (
    <section className="glass-card">
      <label className="form-label">
        Units
        <select
          className="form-input"
          disabled={locked}
          value={record.unitSystem}
          onChange={(event) => setField('unitSystem', event.target.value)}
        >
          <option value="metric">Metric (Liters)</option>
          <option value="imperial">Imperial (Gallons)</option>
        </select>
      </label>
      <label className="form-label">
        Temperature
        <select
          className="form-input"
          disabled={locked}
          value={record.tempUnit}
          onChange={(event) => setField('tempUnit', event.target.value as SettingsRecord['tempUnit'])}
        >
          <option value="auto">Match units ({matched})</option>
          <option value="f">Fahrenheit (°F)</option>
          <option value="c">Celsius (°C)</option>
        </select>
      </label>
      <label className="form-label">
        Time Zone
        <select
          className="form-input"
          disabled={locked}
          value={record.timeZone}
          onChange={(event) => setField('timeZone', event.target.value)}
        >
          {(shownZones.includes(record.timeZone) ? shownZones : [record.timeZone, ...shownZones]).map((zone) => (
            <option key={zone} value={zone}>
              {zone}
            </option>
          ))}
        </select>
      </label>
      {locked && <p className="settings-muted">{refusal}</p>}
    </section>
  );
}
