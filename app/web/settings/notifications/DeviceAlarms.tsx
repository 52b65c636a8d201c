// How alarms sound on this device: the settings the Notifications tab keeps in the device's
// settings record.

import type {SettingsFieldSetter, SettingsRecord} from '../settings_record';

export function DeviceAlarms({record, setField}: {record: SettingsRecord; setField: SettingsFieldSetter}) {
  return (
    <section className="glass-card">
      <h3>Alarms on this device</h3>
      <label>
        <input
          type="checkbox"
          aria-label="Alarms on this device"
          checked={record.notificationsEnabled}
          onChange={(event) => setField('notificationsEnabled', event.target.checked)}
        />{' '}
        {record.notificationsEnabled ? 'ENABLED' : 'DISABLED'}
      </label>
      <p className="settings-muted">
        Sound played by this phone or computer while the app is open. Which alerts reach you — here or anywhere else —
        is set under “My notifications” and “Additional notifications”.
      </p>
      <label className="form-label">
        Warning Alarm Sound
        <select
          className="form-input"
          value={record.alarmSound}
          onChange={(event) => setField('alarmSound', event.target.value)}
        >
          <option value="siren">🚨 Siren (Loud)</option>
          <option value="beep">⚠️ Beep (Standard)</option>
          <option value="off">🔇 Silent</option>
        </select>
      </label>
      <label className="form-label">
        Alarm Repeat
        <select
          className="form-input"
          value={record.alarmRepeatInterval}
          onChange={(event) =>
            setField('alarmRepeatInterval', event.target.value as SettingsRecord['alarmRepeatInterval'])
          }
        >
          <option value="until">Until silenced</option>
          <option value="once">Once</option>
          <option value="5">Every 5 Seconds</option>
          <option value="15">Every 15 Seconds</option>
          <option value="30">Every 30 Seconds</option>
          <option value="60">Every 60 Seconds</option>
        </select>
      </label>
      <label className="form-label">
        Alarm Volume {Math.round(record.alarmVolume * 100)}%
        <input
          type="range"
          min={0.1}
          max={1}
          step={0.1}
          value={record.alarmVolume}
          onChange={(event) => setField('alarmVolume', Number(event.target.value))}
        />
      </label>
    </section>
  );
}
