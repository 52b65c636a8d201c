// The cloud's record of one valve of the active vessel, merged as each snapshot comes: what the
// valve's dashboard tile shows and what its card's live state starts from.

import {useEffect, useState} from 'react';

import {onFeedSnapshot} from '../../cloud/listeners';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {mergeServerState, sensorStateRecordId, type ValveServerState} from './valve_state';

/** The merged cloud record of one valve of the active vessel. */
export function useValveServerState(device: {id: string; linktapDeviceId?: unknown}): ValveServerState | null {
  const [state, setState] = useState<ValveServerState | null>(null);
  const linktap = typeof device.linktapDeviceId === 'string' ? device.linktapDeviceId : undefined;
  const recordId = sensorStateRecordId(linktap, device.id);
  useEffect(() => {
    const vid = readActiveVehicleId();
    setState(null);
    if (!vid) return;
    return onFeedSnapshot(`vehicles/${vid}/sensorState/${recordId}`, (snapshot) => {
      setState((previous) => mergeServerState(previous, snapshot.data()));
    });
  }, [recordId]);
  return state;
}
