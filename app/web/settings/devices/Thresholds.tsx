// The battery and shore-power alarm thresholds of the Devices tab, with the battery presets.

import {type InputHTMLAttributes, useEffect, useState} from 'react';
import type {SettingsField, SettingsFieldSetter, SettingsRecord} from '../settings_record';
import {BATTERY_PRESETS, presetThresholds, roundVolts} from './device_list';

/** A number field that lets a person clear it while typing; each finite entry is handed on. */
function NumberField({
  value,
  onValue,
  ...input
}: {value: number; onValue: (value: number) => void} & Omit<
  InputHTMLAttributes<HTMLInputElement>,
  'value' | 'onChange'
>) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText((shown) => (Number(shown) === value && shown !== '' ? shown : String(value)));
  }, [value]);
  return (
    <input
      {...input}
      className="form-input"
      type="number"
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        const parsed = Number(event.target.value);
        if (event.target.value !== '' && Number.isFinite(parsed)) onValue(parsed);
      }}
    />
  );
}

export function Thresholds({record, setField}: {record: SettingsRecord; setField: SettingsFieldSetter}) {
  const choose = (type: string, system: string) => {
    setField('battType', type);
    setField('battSystemV', system);
    const preset = presetThresholds(type, system);
    if (!preset) return;
    setField('battCritVoltage', preset.crit);
    setField('battLowVoltage', preset.low);
    setField('battNormalVoltage', preset.normal);
    setField('battChargeVoltage', preset.charge);
    setField('battOverVoltage', preset.over);
  };
  const batteryFields: [SettingsField, string, string][] = [
    ['battCritVoltage', 'Critical Voltage', 'Triggers critical alarm'],
    ['battLowVoltage', 'Low Voltage', 'Triggers low-battery warning'],
    ['battNormalVoltage', 'Normal Voltage', 'Nominal resting voltage'],
    ['battChargeVoltage', 'Charging', 'Indicates charging in progress'],
    ['battOverVoltage', 'Over Voltage', 'Triggers over-voltage alarm'],
  ];
  const shoreFields: [SettingsField, string, number, number, string][] = [
    ['shoreCritLowV', 'Critical Low', 0, 120, 'Triggers critical alarm'],
    ['shoreLowV', 'Low Voltage', 0, 120, 'Triggers low-voltage warning'],
    ['shoreNormalV', 'Normal Voltage', 90, 160, 'Nominal line voltage'],
    ['shoreHighV', 'High Voltage', 110, 160, 'Triggers high-voltage warning'],
    ['shoreCritHighV', 'Critical High', 110, 160, 'Triggers critical alarm'],
  ];
  return (
    <>
      <section className="glass-card">
        <h3>Fresh Water</h3>
        <p>
          Normal Run Profile settings are now configured per device. Go to <strong>Configuration</strong> → select a
          valve → tap the ⚙️ gear icon.
        </p>
        <h3>High Water/Flood</h3>
        <p>No advanced settings currently available.</p>
      </section>
      <section className="glass-card">
        <h3>Batteries</h3>
        <p className="settings-muted">Alert thresholds applied to house and engine battery sensors.</p>
        <label className="form-label">
          Battery Type
          <select
            className="form-input"
            value={record.battType}
            onChange={(event) => choose(event.target.value, record.battSystemV)}
          >
            {BATTERY_PRESETS.map((p) => (
              <option key={p.type} value={p.type}>
                {p.label}
              </option>
            ))}
          </select>
        </label>
        <label className="form-label">
          System
          <select
            className="form-input"
            value={record.battSystemV}
            onChange={(event) => choose(record.battType, event.target.value)}
          >
            <option value="12">12 V</option>
            <option value="24">24 V</option>
          </select>
        </label>
        <p className="settings-muted">
          Choosing a battery type / system fills the thresholds below with recommended values. Pick Custom (manual) — or
          just edit any field — to set your own.
        </p>
        {batteryFields.map(([field, label, help]) => (
          <div key={field} className="form-label">
            {label}
            <NumberField
              aria-label={label}
              min={8}
              max={35}
              step={0.1}
              value={record[field] as number}
              onValue={(value) => {
                setField(field, roundVolts(value) as never);
                setField('battType', 'custom');
              }}
            />
            <span className="settings-muted">{help}</span>
          </div>
        ))}
      </section>
      <section className="glass-card">
        <h3>⚡ Shore Power</h3>
        <p className="settings-muted">Alert thresholds applied to shore power / AC inlet sensors.</p>
        {shoreFields.map(([field, label, min, max, help]) => (
          <div key={field} className="form-label">
            {label}
            <NumberField
              aria-label={label}
              min={min}
              max={max}
              step={1}
              value={record[field] as number}
              onValue={(value) => setField(field, value as never)}
            />
            <span className="settings-muted">V · {help}</span>
          </div>
        ))}
      </section>
    </>
  );
}
