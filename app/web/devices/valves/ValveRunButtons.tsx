// The valve card's run controls: the Normal Run profile, a wash down, a tank fill or custom run, a
// reset of the current run, and the stop. All wait while a command is on its way; the starts wait
// for a hub when the vessel has none (only the stop goes on without one), saying so.

import {useState} from 'react';

import type {NumberRule} from '../../base/number_field';
import {localStore} from '../../base/storage';
import {useNumberField} from '../../ui/use_number_field';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import type {RunControlView, ValveRunControl} from './run_control';
import {
  GALLONS_PER_LITRE,
  inputKeys,
  MAX_RUN_MINUTES,
  NO_LIMIT_LITRES,
  readNormalRunProfile,
  type Unit,
} from './run_profile';
import {delayedStart} from './texts';
import type {ValveLiveState} from './use_valve_live_state';

const WASH_CHOICES: [number, string][] = [
  [5, '5 Minutes'],
  [15, '15 Minutes'],
  [30, '30 Minutes'],
  [60, '60 Minutes'],
  [120, '2 Hours'],
  [240, '4 Hours'],
  [480, '8 Hours'],
  [720, '12 Hours'],
];

const stored = (key: string, fallback: number) => {
  const text = localStore.text(key);
  const n = text === null || text.trim() === '' ? Number.NaN : Number(text);
  return Number.isFinite(n) ? n : fallback;
};

/**
 * What the tank fill's fields take. A fill's volume stays under the figure that means "no limit"
 * (which would send a wash down instead), and its times within the gateway's longest run.
 */
function tankFillRules(unit: Unit): Record<'volume' | 'minutes' | 'delayMinutes' | 'delaySeconds', NumberRule> {
  const mostLitres = NO_LIMIT_LITRES - 1;
  return {
    volume:
      unit === 'imperial'
        ? {min: 1, max: Math.floor(mostLitres * GALLONS_PER_LITRE), unit: 'gallons'}
        : {min: 1, max: mostLitres, unit: 'liters'},
    minutes: {min: 1, max: MAX_RUN_MINUTES, whole: true, unit: 'minutes'},
    delayMinutes: {min: 0, max: MAX_RUN_MINUTES, whole: true, unit: 'minutes'},
    delaySeconds: {min: 0, max: 59, whole: true, unit: 'seconds'},
  };
}

export interface ValveRunButtonsProps {
  device: VesselDevice;
  dev: string;
  unit: Unit;
  control: ValveRunControl;
  run: RunControlView;
  live: ValveLiveState;
  /** Why nothing can be started now (the vessel has no hub); null when a start can go. */
  startBlocked?: string | null;
}

export function ValveRunButtons({device, dev, unit, control, run, live, startBlocked = null}: ValveRunButtonsProps) {
  const keys = inputKeys(dev);
  const volumeWord = unit === 'imperial' ? 'Gallons' : 'Liters';
  const profile = readNormalRunProfile(device, unit);
  const [washMinutes, setWashMinutes] = useState(() => Math.min(720, stored(keys.washMinutes, 30)));
  const [washResume, setWashResume] = useState(() => localStore.text(keys.washResume) === 'true');
  // Each field keeps what was typed; a figure it takes is stored, one it refuses says why under it.
  const rules = tankFillRules(unit);
  const keepIn = (key: string) => (value: number | null) => localStore.setText(key, String(value));
  const tankVolume = useNumberField(rules.volume, String(stored(keys.tankVolume, 50)), keepIn(keys.tankVolume));
  const tankMinutes = useNumberField(rules.minutes, String(stored(keys.tankMinutes, 15)), keepIn(keys.tankMinutes));
  const delayMinutes = useNumberField(
    rules.delayMinutes,
    String(stored(keys.delayMinutes, 0)),
    keepIn(keys.delayMinutes),
  );
  const delaySeconds = useNumberField(
    rules.delaySeconds,
    String(stored(keys.delaySeconds, 15)),
    keepIn(keys.delaySeconds),
  );
  const tankFields = [tankVolume, tankMinutes, delayMinutes, delaySeconds];
  const tankRefused = tankFields.some((field) => field.problem !== null);
  const busy = run.busy !== null;
  const noStart = busy || startBlocked !== null;
  const watering = live.isWatering === true;
  const washRunning = live.hub?.mode === 'washdown' || run.targetLitres >= NO_LIMIT_LITRES || run.handOverAt !== null;
  const cap = run.targetLitres > 0 && run.targetLitres < NO_LIMIT_LITRES ? run.targetLitres : live.hub?.cap_l || 0;
  const minutesOfRun = run.targetSecs > 0 ? run.targetSecs / 60 : (live.hub?.dur_s ?? 0) / 60;
  const keep = (key: string, value: number | boolean, set: (v: never) => void) => {
    localStore.setText(key, String(value));
    set(value as never);
  };

  const startTankFill = () => {
    const [volume, minutes, waitMinutes, waitSeconds] = tankFields.map((field) => field.value ?? 0);
    if (tankRefused || volume === undefined || minutes === undefined) return;
    const litres = unit === 'imperial' ? volume / GALLONS_PER_LITRE : volume;
    const delay = (waitMinutes ?? 0) * 60000 + (waitSeconds ?? 0) * 1000;
    if (delay > 0) {
      control.log('info', delayedStart(waitMinutes ?? 0, waitSeconds ?? 0));
      control.schedule(() => void control.startRun(minutes, litres, false, true), delay);
    } else {
      void control.startRun(minutes, litres, false, true);
    }
  };

  return (
    <section className="valve-run-controls form-steps" aria-label="Run controls">
      {startBlocked !== null ? <p className="valve-start-blocked">{startBlocked}</p> : null}
      <div className="form-steps">
        <h4>Normal Run Mode</h4>
        <p>
          {'Configured Target Time: '}
          {profile.daily ? 'Daily' : `${profile.hours} hr ${profile.minutes} min`}
        </p>
        <p>{`Configured Volume Limit: ${profile.volume} ${volumeWord}`}</p>
        <button
          type="button"
          className="btn-primary"
          disabled={noStart || watering}
          onClick={() => void control.startNormalRun(true)}
        >
          {watering ? '🛑 STOP CURRENT CYCLE FIRST' : '▶ START NORMAL RUN'}
        </button>
      </div>
      <div className="form-steps">
        <h4>Wash Down Mode</h4>
        <p>Unlimited water flow for a set duration.</p>
        <label>
          Duration
          <select value={washMinutes} onChange={(e) => keep(keys.washMinutes, Number(e.target.value), setWashMinutes)}>
            {WASH_CHOICES.map(([minutes, label]) => (
              <option key={minutes} value={minutes}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label>
          <input
            type="checkbox"
            checked={washResume}
            onChange={(e) => keep(keys.washResume, e.target.checked, setWashResume)}
          />
          Start 'Normal Run' when timer expires
        </label>
        <button
          type="button"
          className="btn-primary"
          disabled={noStart}
          onClick={() => void control.startWashDown(washMinutes, washResume)}
        >
          {!watering ? '🌊 START WASH DOWN' : washRunning ? '🌊 RESTART WASH DOWN' : '🌊 OVERRIDE WITH WASH DOWN'}
        </button>
      </div>
      <div className="form-steps">
        <h4>Fill a Tank / Custom Run Time</h4>
        <label>
          {`Volume (${volumeWord})`}
          <input {...tankVolume.inputProps} />
        </label>
        {tankVolume.problemLine}
        <label>
          Max Duration (Mins)
          <input {...tankMinutes.inputProps} />
        </label>
        {tankMinutes.problemLine}
        <label className="valve-delay">
          <span className="valve-delay-words">Delay Start (Min / Sec)</span>
          <input {...delayMinutes.inputProps} aria-label="Delay minutes" />
          <input {...delaySeconds.inputProps} aria-label="Delay seconds" />
        </label>
        {delayMinutes.problemLine}
        {delaySeconds.problemLine}
        <button
          type="button"
          className="btn-primary"
          disabled={noStart || watering || tankRefused}
          onClick={startTankFill}
        >
          💧 START TANK FILL
        </button>
      </div>
      {watering ? (
        <button
          type="button"
          className="btn-secondary"
          disabled={noStart || !(minutesOfRun > 0 && cap > 0)}
          onClick={() => void control.startRun(minutesOfRun, cap, false, true)}
        >
          ⏱️ Reset Timer & Volume
        </button>
      ) : null}
      <button type="button" className="btn-danger-glow" disabled={busy} onClick={() => void control.stopRun('manual')}>
        {`🛑 ${run.busy === 'stop' ? 'STOPPING...' : 'Stop Water (Close Valve)'}`}
      </button>
    </section>
  );
}
