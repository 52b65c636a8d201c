// The swing circle's controls: the alarm ring, and an optional warning ring inside it.

import {MAX_RADIUS_M, MIN_RADIUS_M, WARN_GAP_M} from './anchor_config';
import {ALARM_RING, type UnitSystem, unitDistance, WARNING_AT, WARNING_RING, WARNING_RING_NOTE} from './texts';

export interface RingDraft {
  radiusM: number;
  warnOn: boolean;
  warnRadiusM: number;
}

export interface RingControlsProps {
  draft: RingDraft;
  /** The unit the radii are shown in; the sliders move in steps of 5 m either way. */
  unit: UnitSystem;
  onChange: (draft: RingDraft) => void;
}

export function RingControls({draft, unit, onChange}: RingControlsProps) {
  const warnAllowed = draft.radiusM - WARN_GAP_M >= MIN_RADIUS_M;
  const warnMax = Math.max(MIN_RADIUS_M, draft.radiusM - WARN_GAP_M);
  return (
    <fieldset className="ring-controls">
      <label>
        {ALARM_RING} <strong>{unitDistance(draft.radiusM, unit)}</strong>
        <input
          type="range"
          aria-label={ALARM_RING}
          min={MIN_RADIUS_M}
          max={MAX_RADIUS_M}
          step={5}
          value={draft.radiusM}
          onChange={(event) => {
            const radiusM = Number(event.target.value);
            onChange({
              ...draft,
              radiusM,
              warnRadiusM: Math.min(draft.warnRadiusM, Math.max(MIN_RADIUS_M, radiusM - WARN_GAP_M)),
            });
          }}
        />
      </label>
      <label className="ring-check">
        <input
          type="checkbox"
          checked={draft.warnOn && warnAllowed}
          disabled={!warnAllowed}
          onChange={(event) => onChange({...draft, warnOn: event.target.checked})}
        />
        <span>
          {WARNING_RING} {WARNING_RING_NOTE}
        </span>
      </label>
      {draft.warnOn && warnAllowed && (
        <label>
          {WARNING_AT} <strong>{unitDistance(Math.min(draft.warnRadiusM, warnMax), unit)}</strong>
          <input
            type="range"
            aria-label={WARNING_AT}
            min={MIN_RADIUS_M}
            max={warnMax}
            step={5}
            value={Math.min(draft.warnRadiusM, warnMax)}
            onChange={(event) => onChange({...draft, warnRadiusM: Number(event.target.value)})}
          />
        </label>
      )}
    </fieldset>
  );
}
