// A valve's Normal Run profile in its panel: duration (or daily), the volume limit with its
// Apply, and auto-restart. Opening the panel copies local values into a record that lacks them
// once; every change is saved at once except the volume, which waits for Apply. A member whose role
// may not change settings reads it, out of reach, and copies nothing.

import {useEffect, useState} from 'react';

import {useStoredText} from '../../base/use_stored';
import {
  type NormalRunProfile,
  profileToCopy,
  readNormalRunProfile,
  saveAutoRestart,
  saveNormalRunProfile,
  unitOf,
  unitWords,
} from '../../devices/valves/run_profile';
import {getDevices, updateDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {PANEL_TEXTS as T} from './texts';

const clampWhole = (text: string, max: number) => {
  const n = Math.floor(Number(text));
  return Number.isFinite(n) ? Math.min(max, Math.max(0, n)) : 0;
};

/** The volume a draft would apply, or null when it does not count. */
export function volumeToApply(draft: string, current: number): number | null {
  if (draft.trim() === '') return null;
  const n = Number(draft);
  if (!Number.isFinite(n)) return null;
  const volume = Math.max(1, Math.floor(n));
  return volume === current ? null : volume;
}

export function RunProfileEditor({device, canChange}: {device: VesselDevice; canChange: boolean}) {
  const unit = unitOf(useStoredText('lt_unit'));
  const [profile, setProfile] = useState<NormalRunProfile>(() => readNormalRunProfile(device, unit));
  const [volumeDraft, setVolumeDraft] = useState(String(profile.volume));

  // Once per opening of the panel (the editor is mounted with it).
  // biome-ignore lint/correctness/useExhaustiveDependencies: not again when the record changes
  useEffect(() => {
    if (!canChange) return;
    const patch = profileToCopy(device, unit);
    if (patch && Object.keys(patch).length > 0) updateDevice(device.id, patch);
  }, []);

  const latest = () => getDevices().find((d) => d.id === device.id) ?? device;
  const save = (next: NormalRunProfile) => {
    setProfile(next);
    const patch = saveNormalRunProfile(latest(), next, unit);
    if (Object.keys(patch).length > 0) updateDevice(device.id, patch);
  };
  const pending = volumeToApply(volumeDraft, profile.volume);
  const apply = () => {
    if (pending === null) return;
    setVolumeDraft(String(pending));
    save({...profile, volume: pending});
  };

  return (
    <section className="settings-block" aria-label="Normal Run Profile">
      <h4>Normal Run Profile</h4>
      <fieldset className="device-settings form-steps" disabled={!canChange}>
        <div className="settings-row run-duration">
          Duration
          <input
            className="form-input"
            type="number"
            aria-label="hrs"
            min={0}
            max={23}
            disabled={profile.daily}
            value={profile.hours}
            onChange={(event) => save({...profile, hours: clampWhole(event.target.value, 23)})}
          />
          hrs
          <input
            className="form-input"
            type="number"
            aria-label="mins"
            min={0}
            max={59}
            disabled={profile.daily}
            value={profile.minutes}
            onChange={(event) => save({...profile, minutes: clampWhole(event.target.value, 59)})}
          />
          mins
        </div>
        <label>
          <input
            type="checkbox"
            checked={profile.daily}
            onChange={(event) => save({...profile, daily: event.target.checked})}
          />{' '}
          Daily (run once per day)
        </label>
        <label className="form-label">
          {`Volume Limit (${unitWords(unit).volume})`}
          <input
            className="form-input"
            type="number"
            value={volumeDraft}
            onChange={(event) => setVolumeDraft(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') apply();
            }}
          />
        </label>
        <button type="button" className="btn-secondary" disabled={pending === null} onClick={apply}>
          Apply
        </button>
        {pending !== null && <p className="settings-muted">{T.volumePending}</p>}
        <label>
          <input
            type="checkbox"
            checked={profile.autoRestart}
            onChange={(event) => {
              const autoRestart = event.target.checked;
              setProfile({...profile, autoRestart});
              const patch = saveAutoRestart(latest(), autoRestart);
              if (Object.keys(patch).length > 0) updateDevice(device.id, patch);
            }}
          />{' '}
          Auto-restart profile automatically when time expires
        </label>
      </fieldset>
    </section>
  );
}
