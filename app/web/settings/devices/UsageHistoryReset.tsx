// A valve's "Usage history" block in its panel: clearing its water-usage chart here and in the
// cloud copy every device reads, after one confirmation. The event log is kept.

import {useState} from 'react';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {valveKeyOf} from '../../devices/valves/run_profile';
import {resetValveHistory} from '../../devices/valves/valve_history';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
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

export function UsageHistoryReset({device, cloud = {}}: {device: VesselDevice; cloud?: CloudCallOptions}) {
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<{text: string; ok: boolean} | null>(null);
  const reset = async () => {
    setBusy(true);
    try {
      const result = await resetValveHistory(readActiveVehicleId(), valveKeyOf(device), cloud);
      setOutcome({text: resetOutcome(result), ok: result.ok});
    } finally {
      setBusy(false);
      setAsking(false);
    }
  };
  return (
    <section className="settings-block" aria-label="Usage history">
      <h4>Usage history</h4>
      <p className="settings-muted">{T.historyHelp}</p>
      {asking ? (
        <div className="settings-confirm">
          <p>This deletes the recorded usage history for this valve. Sure?</p>
          <button type="button" className="btn-danger-glow" disabled={busy} onClick={() => void reset()}>
            {busy ? 'Clearing…' : 'Yes, reset it'}
          </button>
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => setAsking(false)}>
            Cancel
          </button>
        </div>
      ) : (
        <button
          type="button"
          className="btn-secondary"
          onClick={() => {
            setOutcome(null);
            setAsking(true);
          }}
        >
          Reset usage history…
        </button>
      )}
      {outcome && (
        <p className={outcome.ok ? 'result-line result-ok' : 'result-line result-error'} role="status">
          {outcome.text}
        </p>
      )}
    </section>
  );
}
