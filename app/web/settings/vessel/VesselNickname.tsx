// The vessel's nickname, stored on each keystroke; Save only closes the field.

import {useState} from 'react';

import type {SettingsFieldSetter, SettingsRecord} from '../settings_record';

export function VesselNickname({record, setField}: {record: SettingsRecord; setField: SettingsFieldSetter}) {
  const [editing, setEditing] = useState(false);
  return (
    <section className="glass-card">
      <h3>Vessel Nickname</h3>
      {editing ? (
        <div className="settings-row">
          <input
            className="form-input"
            aria-label="Vessel Nickname"
            placeholder="e.g. Sea Breeze"
            value={record.vesselNickname}
            onChange={(event) => setField('vesselNickname', event.target.value)}
          />
          <button type="button" className="btn-primary" onClick={() => setEditing(false)}>
            Save
          </button>
        </div>
      ) : (
        <div className="settings-row">
          <span>{record.vesselNickname === '' ? 'Unnamed Vessel' : record.vesselNickname}</span>
          <button type="button" className="btn-secondary" onClick={() => setEditing(true)}>
            Edit
          </button>
        </div>
      )}
    </section>
  );
}
