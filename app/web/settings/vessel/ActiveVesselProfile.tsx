// The active vessel profile: the vessels stored here, switching to another, and a new one named and
// made active.

import {useEffect, useState} from 'react';

import {useWindowEvent} from '../../base/use_window_event';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {addNewVehicle, getActiveVehicleId, switchVehicle} from '../../vessel/vehicle_manager';
import {storedVesselName, type VehiclesMap} from '../../vessel/vessel_keys';

export function ActiveVesselProfile({vehicles, activeId}: {vehicles: VehiclesMap; activeId: string}) {
  const [choice, setChoice] = useState(activeId);
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState('');
  useEffect(() => setChoice(activeId), [activeId]);
  // A change made elsewhere puts the choice back on the vessel that is active now.
  useWindowEvent('settings_updated', () => setChoice(getActiveVehicleId()));
  const create = () => {
    const vid = addNewVehicle(name.trim(), 'boat');
    switchVehicle(vid);
    setAdding(false);
    setName('');
  };
  return (
    <section className="glass-card">
      <h3>Active Vessel Profile</h3>
      <div className="settings-row">
        <select
          className="form-input"
          aria-label="Active Vessel Profile"
          value={choice}
          onChange={(event) => setChoice(event.target.value)}
        >
          {Object.keys(vehicles).map((vid) => (
            <option key={vid} value={vid}>
              {storedVesselName(vehicles, vid)}
              {vid === activeId ? ' (Active)' : ''}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="btn-secondary"
          disabled={choice === activeId}
          onClick={() => switchVehicle(choice)}
        >
          Switch
        </button>
        <button type="button" className="btn-secondary" onClick={() => setAdding(true)}>
          + New
        </button>
      </div>
      {adding && (
        <div className="settings-confirm" role="dialog" aria-label="Add New Vessel">
          <h4>Add New Vessel</h4>
          <p>What would you like to call this new vessel?</p>
          <input
            className="form-input"
            aria-label="Name of the new vessel"
            placeholder="e.g. Sea Breeze, Second Boat..."
            maxLength={TEXT_LIMITS.name}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <LimitNote length={name.length} max={TEXT_LIMITS.name} />
          <button type="button" className="btn-secondary" onClick={() => setAdding(false)}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={name.trim() === ''} onClick={create}>
            Create
          </button>
        </div>
      )}
    </section>
  );
}
