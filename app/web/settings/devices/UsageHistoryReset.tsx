// A valve's "Usage history" block in its panel: clearing its water-usage chart here and in the
// cloud copy every device reads, after one confirmation. The event log is kept.

import {useState} from 'react';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {valveKeyOf} from '../../devices/valves/run_profile';
import {resetValveHistory} from '../../devices/valves/valve_history';
import {ResultLine} from '../../ui/ResultLine';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import type {PanelOps} from './device_draft';
import {PANEL_TEXTS as T} from './texts';

/** The line a reset ends with: the local copy always goes; the cloud copy may not. */
export function resetOutcome(result: {ok: boolean; cloudDocsDeleted: number; error?: string; code?: string}): string {
  if (result.ok) {
    const n = result.cloudDocsDeleted;
    const months = n > 0 ? ` (${n} cloud month${n > 1 ? 's' : ''} removed)` : '';
    return `Usage history cleared${months}. The chart restarts with the next watering cycle.`;
  }
  if (result.code === 'forbidden_role') return T.historyForbidden;
  return `Local history cleared, but the cloud copy could not be removed: ${result.error ?? 'unknown error'}. Try again with a connection.`;
}

export function UsageHistoryReset({
  device,
  ops,
  cloud = {},
}: {
  device: VesselDevice;
  ops: PanelOps;
  cloud?: CloudCallOptions;
}) {
  const [asking, setAsking] = useState(false);
  const [clearing, setClearing] = useState(false);
  const line = ops.message(device.id, 'history');
  const reset = async () => {
    setClearing(true);
    await ops.run(device.id, 'history', async () =>
      resetOutcome(await resetValveHistory(readActiveVehicleId(), valveKeyOf(device), cloud)),
    );
    setClearing(false);
    setAsking(false);
  };
  return (
    <section className="settings-block form-steps" aria-label="Usage history">
      <h4>Usage history</h4>
      <p className="settings-muted">{T.historyHelp}</p>
      {asking ? (
        <div className="settings-confirm">
          <p>This deletes the recorded usage history for this valve. Sure?</p>
          <button type="button" className="btn-danger-glow" disabled={ops.busy} onClick={() => void reset()}>
            {clearing ? 'Clearing…' : 'Yes, reset it'}
          </button>
          <button type="button" className="btn-secondary" disabled={clearing} onClick={() => setAsking(false)}>
            Cancel
          </button>
        </div>
      ) : (
        <button type="button" className="btn-secondary" disabled={ops.busy} onClick={() => setAsking(true)}>
          Reset usage history…
        </button>
      )}
      {line !== null && <ResultLine text={line} tone={line.startsWith('Usage history cleared') ? 'ok' : 'error'} />}
    </section>
  );
}
