// The last step before adding: the device's type, detected or asked outright, and its name.

import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {SHELLY_ROLES, type ShellyRole} from '../shelly/shelly_rpc';
import type {FormChange, ShellyForm} from './shelly_form';
import {NAME_PLACEHOLDERS, ROLE_LABELS} from './texts';

export interface ConfirmTypeStepProps {
  form: ShellyForm;
  change: FormChange;
  busy: boolean;
  /** The hardware the device named, or "". */
  hardware: string;
  onAdd: () => void;
}

export function ConfirmTypeStep({form, change, busy, hardware, onAdd}: ConfirmTypeStepProps) {
  const {role, autoDetected} = form;
  return (
    <div className="form-steps">
      <h3>Confirm Device Type</h3>
      {hardware ? <p>{`Detected hardware: ${hardware}`}</p> : null}
      <label>
        {`Sensor type ${autoDetected ? '(auto-detected — change if wrong)' : '(please confirm)'}`}
        <select value={role} onChange={(e) => change({role: e.target.value as ShellyRole, autoDetected: false})}>
          {SHELLY_ROLES.map((r) => (
            <option key={r} value={r}>
              {ROLE_LABELS[r]}
            </option>
          ))}
        </select>
      </label>
      {autoDetected ? <p>{`✓ We identified this device as a ${role}. Adjust above if that's not right.`}</p> : null}
      <label>
        Name this device
        <input
          maxLength={TEXT_LIMITS.name}
          value={form.name}
          placeholder={NAME_PLACEHOLDERS[role]}
          onChange={(e) => change({name: e.target.value})}
        />
      </label>
      <LimitNote length={form.name.length} max={TEXT_LIMITS.name} />
      <small>
        How it appears in the app. Leave blank to use the sensor type. You can rename it later in Configuration.
      </small>
      <button type="button" className="btn-primary" disabled={busy} onClick={onAdd}>
        {busy ? 'Adding…' : 'Add Device'}
      </button>
    </div>
  );
}
