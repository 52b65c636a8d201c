// The vessel's danger zone: deleting the vessel (never the only one, only once ticked, nothing
// deleted when any part is refused), or, for the shared demo boat, taking it off the list.

import {useState} from 'react';

import {emitWindowEvent} from '../../base/events';
import type {JsonRecord} from '../../base/json';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {ResultLine} from '../../ui/ResultLine';
import {vehicleDeletion} from '../../vessel/deletion';
import {hideDemoVessel} from '../../vessel/demo';
import {ownerOf} from '../../vessel/roles';
import {deleteVehicle} from '../../vessel/vehicle_manager';
import {isDemoVessel, type VehiclesMap} from '../../vessel/vessel_keys';

export interface VesselDangerZoneProps {
  vehicles: VehiclesMap;
  activeId: string;
  uid: string | null;
  /** The active vessel's cloud document, when the cloud has one. */
  cloudDoc: JsonRecord | undefined;
  listLoaded: boolean;
  /** The name the confirmation gives; empty for an unnamed vessel. */
  nickname: string;
  cloud?: CloudCallOptions;
}

export const NOT_YOURS_TO_DELETE =
  'This vessel is shared with you, so it is not yours to delete. To stop seeing it, leave it under Account → Invitations & Shared Boats.';

export function VesselDangerZone({
  vehicles,
  activeId,
  uid,
  cloudDoc,
  listLoaded,
  nickname,
  cloud,
}: VesselDangerZoneProps) {
  const [open, setOpen] = useState(false);
  const [ticked, setTicked] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [askDemo, setAskDemo] = useState(false);

  if (isDemoVessel(activeId)) {
    return (
      <section className="glass-card">
        <h3>Danger Zone</h3>
        <button type="button" className="btn-danger-glow" onClick={() => setAskDemo(true)}>
          Remove demo boat
        </button>
        {askDemo && (
          <div className="settings-confirm" role="alertdialog" aria-label="Remove demo boat">
            <p>Remove the demo boat from your list? You can load it again later.</p>
            <button type="button" className="btn-secondary" onClick={() => setAskDemo(false)}>
              Cancel
            </button>
            <button
              type="button"
              className="btn-primary"
              onClick={() => {
                setAskDemo(false);
                void hideDemoVessel(cloud).catch(() => undefined);
              }}
            >
              OK
            </button>
          </div>
        )}
        <p className="settings-muted">
          The demo boat is shared with everyone. Removing it only takes it off your list.
        </p>
      </section>
    );
  }

  const only = Object.keys(vehicles).length <= 1;
  // Someone else's vessel, shared with this member: theirs to delete, this member's to leave.
  const owner = ownerOf(cloudDoc);
  const notMine = owner !== null && owner !== uid;
  const confirm = async () => {
    setBusy(true);
    setError('');
    try {
      const result = await vehicleDeletion({vid: activeId, doc: cloudDoc, uid: uid ?? '', listLoaded}, cloud);
      if (!result.done) {
        setError(
          result.errors.length > 0
            ? `Nothing was deleted — this vessel and its data are still here. ${result.errors.join('; ')}`
            : 'Something went wrong and nothing was deleted. Please try again.',
        );
        return;
      }
      deleteVehicle(activeId);
      setOpen(false);
      setTicked(false);
    } catch {
      setError('Something went wrong and nothing was deleted. Please try again.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="glass-card">
      <h3>Danger Zone</h3>
      <button type="button" className="btn-danger-glow" disabled={only} onClick={() => setOpen(true)}>
        Delete this Vessel
      </button>
      {only && notMine && <p className="settings-muted">{NOT_YOURS_TO_DELETE}</p>}
      {only && !notMine && (
        // Settings has no account tab: the account is its own screen, opened from the vessel menu.
        <p className="settings-muted">
          You cannot delete your only vessel. To remove everything, delete your account on the{' '}
          <button type="button" className="link-button" onClick={() => emitWindowEvent('navigate_view', 'account')}>
            Account Profile
          </button>{' '}
          screen (in the vessel menu at the top).
        </p>
      )}
      {open && (
        <div className="settings-confirm" role="dialog" aria-label="Delete Vessel">
          <h4>Delete Vessel</h4>
          <p>
            Are you sure you want to delete {nickname === '' ? 'this vessel' : <strong>{nickname}</strong>}? This action
            cannot be undone.
          </p>
          <label>
            <input type="checkbox" checked={ticked} onChange={(event) => setTicked(event.target.checked)} /> I
            understand that all account information and device data for this vessel will be permanently deleted.
          </label>
          <ResultLine text={error} tone="error" announce="alert" />
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              setOpen(false);
              setError('');
            }}
          >
            Cancel
          </button>
          <button type="button" className="btn-danger-glow" disabled={!ticked || busy} onClick={() => void confirm()}>
            {busy ? 'Deleting…' : 'Delete Permanently'}
          </button>
        </div>
      )}
    </section>
  );
}
