// "Add your first vessel": a name, then the vessel is made here (and in the cloud by the sync),
// its webhook secret is fetched in the background (once the cloud holds it), and the app opens on it.

import {type FormEvent, useState} from 'react';

import {LimitNote, TEXT_LIMITS} from '../ui/LimitNote';
import {createLocalVehicle} from '../vessel/vehicle_manager';
import {inBackground, vesselServices} from '../vessel/vessel_services';
import {openScreen} from './navigation';
import {ADD_FIRST_VESSEL, BACK, CREATE_VESSEL, NAME, NAME_PLACEHOLDER} from './texts';

export function AddFirstVessel({onBack}: {onBack: () => void}) {
  const [name, setName] = useState('');
  const create = (event: FormEvent) => {
    event.preventDefault();
    if (name.trim() === '') return;
    const vid = createLocalVehicle(name.trim(), 'boat');
    inBackground('fetching the webhook secret', () => vesselServices().fetchVesselSecrets(vid));
    // The app opens on the new vessel, where its first watch (the anchor alarm) starts.
    openScreen('systems', 'location');
  };
  return (
    <form className="glass-card" aria-label={ADD_FIRST_VESSEL} onSubmit={create}>
      <h2>{ADD_FIRST_VESSEL}</h2>
      <label className="form-label">
        {NAME}
        <input
          className="form-input"
          placeholder={NAME_PLACEHOLDER}
          maxLength={TEXT_LIMITS.name}
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <LimitNote length={name.length} max={TEXT_LIMITS.name} />
      <div className="button-row">
        <button type="submit" className="btn-primary" disabled={name.trim() === ''}>
          {CREATE_VESSEL}
        </button>
        <button type="button" className="btn-secondary" onClick={onBack}>
          {BACK}
        </button>
      </div>
    </form>
  );
}
