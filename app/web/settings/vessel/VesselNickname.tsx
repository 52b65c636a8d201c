// The vessel's nickname, stored on each keystroke; Save only closes the field. A cleared field is
// not stored: the vessel keeps its last name until a new one is typed, so no list falls back to
// its id.

import {useState} from 'react';

import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import type {SettingsFieldSetter, SettingsRecord} from '../settings_record';
import {NAME_NEEDED, UNNAMED_VESSEL} from '../texts';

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
  const [draft, setDraft] = useState<string | null>(null);
  const editing = draft !== null && refusal === '';
  const change = (text: string) => {
    setDraft(text);
    if (text.trim() !== '') setField('vesselNickname', text);
  };
  const blank = editing && draft.trim() === '';
  return (
    <section className="glass-card">
      <h3>Vessel Nickname</h3>
      {editing ? (
        <div className="settings-row">
          <input
            className="form-input"
            aria-label="Vessel Nickname"
            placeholder="e.g. Sea Breeze"
            maxLength={TEXT_LIMITS.name}
            value={draft}
            onChange={(event) => change(event.target.value)}
          />
          <button type="button" className="btn-primary" disabled={blank} onClick={() => setDraft(null)}>
            Save
          </button>
          <LimitNote length={draft.length} max={TEXT_LIMITS.name} />
          {blank && (
            <p className="limit-note" role="status">
              {NAME_NEEDED}
            </p>
          )}
        </div>
      ) : (
        <div className="settings-row">
          <span className="settings-name">{record.vesselNickname === '' ? UNNAMED_VESSEL : record.vesselNickname}</span>
          {refusal === '' && (
            <button type="button" className="btn-secondary" onClick={() => setDraft(record.vesselNickname)}>
              Edit
            </button>
          )}
        </div>
      )}
      {refusal !== '' && <p className="settings-muted">{refusal}</p>}
    </section>
  );
}
