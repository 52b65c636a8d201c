// The confirmation before a device leaves the vessel, and what its removal also undoes.

import {useState} from 'react';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {deviceName, type RemovalSteps, removeDeviceWithSideEffects} from './device_list';

export function RemoveDialog({
  device,
  steps,
  onDone,
  onCancel,
}: {
  device: VesselDevice;
  steps: RemovalSteps;
  onDone: () => void;
  onCancel: () => void;
}) {
  const [reset, setReset] = useState(false);
  const [busy, setBusy] = useState(false);
  const shelly = device.type === 'shelly_sensor';
  const known = typeof device.localIp === 'string' && device.localIp !== '';
  return (
    <div className="settings-confirm" role="dialog" aria-label="Remove Device">
      <h4>Remove Device</h4>
      <p>
        Remove <strong>{deviceName(device)}</strong> from this boat? It will no longer be monitored in the app.
      </p>
      {shelly && (
        <>
          <label>
            <input type="checkbox" checked={reset} onChange={(event) => setReset(event.target.checked)} /> Also factory
            reset the device — erases its Wi-Fi credentials and settings so it can be set up fresh.
          </label>
          <p className="settings-muted">
            {known
              ? 'Requires being on the same Wi-Fi network as the device.'
              : "⚠️ This device's local IP isn't known, so the reset signal can't be sent. It will only be removed from the app."}
          </p>
        </>
      )}
      <button type="button" className="btn-secondary" disabled={busy} onClick={onCancel}>
        Cancel
      </button>
      <button
        type="button"
        className="btn-danger-glow"
        disabled={busy}
        onClick={async () => {
          setBusy(true);
          await removeDeviceWithSideEffects(device, reset, steps);
          setBusy(false);
          onDone();
        }}
      >
        {busy ? 'Removing…' : reset && known ? 'Reset & Remove' : 'Remove'}
      </button>
    </div>
  );
}
