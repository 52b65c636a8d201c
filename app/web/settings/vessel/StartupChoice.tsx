// Which vessel the app opens with: the last one used on this device, or one chosen, kept on the
// account. The demo account changes nothing.

import {useState} from 'react';

import {messageOf} from '../../base/errors';
import {type AccountDocument, updateUserConfig} from '../../cloud/account_document';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {ResultLine} from '../../ui/ResultLine';
import {isDemoEmail} from '../../vessel/demo';
import {storedVesselName, type VehiclesMap} from '../../vessel/vessel_keys';

export interface StartupChoiceProps {
  vehicles: VehiclesMap;
  account: AccountDocument | null;
  email: string | null;
  cloud?: CloudCallOptions;
}

export function StartupChoice({vehicles, account, email, cloud}: StartupChoiceProps) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const vids = Object.keys(vehicles);
  if (vids.length === 0) return null;
  const mode = account?.startupMode === 'default' ? 'default' : 'last';
  const stored = account?.activeVehicleId ?? '';
  const valid = vids.includes(stored);
  const demo = isDemoEmail(email);
  const save = async (changes: Record<string, unknown>) => {
    setSaving(true);
    setError('');
    try {
      await updateUserConfig(changes, cloud);
    } catch (reason) {
      setError(messageOf(reason, 'Could not save.') || 'Could not save.');
    } finally {
      setSaving(false);
    }
  };
  return (
    <section className="glass-card">
      <h3>When the app opens</h3>
      <select
        className="form-input"
        aria-label="When the app opens"
        value={mode}
        disabled={demo || saving}
        onChange={(event) =>
          void save(
            event.target.value === 'default'
              ? {startupMode: 'default', activeVehicleId: valid ? stored : vids[0]}
              : {startupMode: 'last'},
          )
        }
      >
        <option value="last">Last used vessel</option>
        <option value="default">A specific vessel</option>
      </select>
      {mode === 'default' && (
        <select
          className="form-input"
          aria-label="Vessel to open"
          value={valid ? stored : ''}
          disabled={demo || saving}
          onChange={(event) => void save({startupMode: 'default', activeVehicleId: event.target.value})}
        >
          {!valid && <option value="">Choose a vessel…</option>}
          {vids.map((vid) => (
            <option key={vid} value={vid}>
              {storedVesselName(vehicles, vid)}
            </option>
          ))}
        </select>
      )}
      {saving && <p className="settings-muted">Saving…</p>}
      <ResultLine text={error} tone="error" announce="none" />
      <p className="settings-muted">
        {mode === 'default'
          ? valid
            ? 'Opens this vessel every time you log in.'
            : 'No vessel chosen yet — pick one, or the app opens whichever you used last.'
          : 'Opens whichever vessel you used last on this device.'}
      </p>
    </section>
  );
}
