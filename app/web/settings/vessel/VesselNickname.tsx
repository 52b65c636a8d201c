// The vessel's nickname, stored on each keystroke; Save only closes the field. A cleared field is
// not stored: the vessel keeps its last name until a new one is typed, so no list falls back to
// its id. A new name the cloud does not hold yet says it is being saved there, and then that it
// was: on a slow cloud the other lists show it only once it arrives.

import {useEffect, useState} from 'react';

import {useWindowEvent} from '../../base/use_window_event';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {vesselValue} from '../../vessel/config_keys';
import {readActiveVehicleId, readBase} from '../../vessel/vessel_keys';
import type {SettingsFieldSetter, SettingsRecord} from '../settings_record';
import {NAME_NEEDED, NAME_SAVED, NAME_SAVING, UNNAMED_VESSEL} from '../texts';

/** Whether the name here differs from the one this device last knew the cloud to hold. */
function nameAwaitsCloud(): boolean {
  const base = readBase(readActiveVehicleId());
  return base !== null && (base.values.lt_vessel_name ?? '') !== vesselValue('lt_vessel_name');
}

/** "Saving…" while the cloud waits for the name, then "Saved" once a push took it. */
function useNameSaving(): 'saving' | 'saved' | null {
  const [state, setState] = useState<'saving' | 'saved' | null>(null);
  const look = () => setState((was) => (nameAwaitsCloud() ? 'saving' : was === 'saving' ? 'saved' : was));
  useWindowEvent('settings_updated', look);
  useWindowEvent('vessel_push_ended', look);
  // Once, for a name still on its way when the card opens.
  useEffect(look, []);
  return state;
}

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
  const saving = useNameSaving();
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
      {saving !== null && (
        <p className="settings-muted" role="status">
          {saving === 'saving' ? NAME_SAVING : NAME_SAVED}
        </p>
      )}
      {refusal !== '' && <p className="settings-muted">{refusal}</p>}
    </section>
  );
}
