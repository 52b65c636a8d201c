// The vessel's nickname, stored on each keystroke; Save only closes the field.

import {useState} from 'react';

import type {SettingsFieldSetter, SettingsRecord} from '../settings_record';

export function VesselNickname({
  record,
  setField,
  refusal = '',
}: {
  record: SettingsRecord;
  setField: SettingsFieldSetter;
  /** Why this member may not rename the vessel; empty when they may. */
  refusal?: string;
}) {
  const [editing, setEditing] = useState(false);
  return (
    <section className="glass-card">
      <h3>Vessel Nickname</h3>
      {editing && refusal === '' ? (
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
          {refusal === '' && (
            <button type="button" className="btn-secondary" onClick={() => setEditing(true)}>
              Edit
            </button>
          )}
        </div>
      )}
      {refusal !== '' && <p className="settings-muted">{refusal}</p>}
    </section>
  );
}
