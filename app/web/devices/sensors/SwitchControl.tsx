// A Shelly relay's switching on its card: "Turn on" or "Turn off" (both while its state is not
// known), sent to the device on the boat's network with the vessel's device password, then read
// back. Offered only to a role that may control devices and only where the device can be reached.

import {useState} from 'react';

import {messageOf} from '../../base/errors';
import {isNativeBuild} from '../../platform/build_flags';
import {ResultLine} from '../../ui/ResultLine';
import {isDemoVessel} from '../../vessel/demo';
import {roleLacks} from '../../vessel/role_limits';
import {can} from '../../vessel/roles';
import {useStanding} from '../../vessel/use_standing';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {cachedDevicePassword} from '../secrets/vessel_secrets';
import {bindRpc, setSwitch, switchChannel} from '../shelly/shelly_rpc';

export const SWITCH_FAILED = 'Could not switch the device.';

export function SwitchControl({
  device,
  on,
  afterSwitch,
}: {
  device: VesselDevice;
  on: boolean | null;
  afterSwitch: () => Promise<unknown>;
}) {
  const standing = useStanding();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const host = typeof device.localIp === 'string' ? device.localIp.trim() : '';
  const vid = readActiveVehicleId();
  if (!isNativeBuild || host === '' || isDemoVessel(vid)) return null;
  if (!can(standing, 'control_devices'))
    return <p className="sensor-muted">{roleLacks(standing, 'control_devices')}</p>;
  const turn = async (wanted: boolean) => {
    setBusy(true);
    setError('');
    try {
      await setSwitch(bindRpc(host, cachedDevicePassword(vid)), switchChannel(device), wanted);
      await afterSwitch();
    } catch (reason) {
      setError(messageOf(reason, SWITCH_FAILED));
    }
    setBusy(false);
  };
  return (
    <div className="sensor-switch">
      {on !== true && (
        <button type="button" className="btn-secondary" disabled={busy} onClick={() => void turn(true)}>
          Turn on
        </button>
      )}
      {on !== false && (
        <button type="button" className="btn-secondary" disabled={busy} onClick={() => void turn(false)}>
          Turn off
        </button>
      )}
      <ResultLine text={error} tone="error" />
    </div>
  );
}
