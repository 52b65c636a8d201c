// A flag the start sets for the valve screens: with a gateway address known, and the device list
// holding no LinkTap valve or an enabled one, the valves are polled on the LAN.

import {localStore} from '../base/storage';
import {getDevices} from '../vessel/vehicle_manager';

export const LOCAL_POLLING_KEY = 'lt_is_local_polling';

export function markLocalPolling(): boolean {
  const gateway = localStore.text('lt_gateway_ip');
  if (gateway === null || gateway.trim() === '') return false;
  const valves = getDevices().filter((device) => device.type === 'linktap_valve');
  if (valves.length > 0 && !valves.some((valve) => valve.enabled !== false)) return false;
  localStore.setText(LOCAL_POLLING_KEY, 'true');
  return true;
}
