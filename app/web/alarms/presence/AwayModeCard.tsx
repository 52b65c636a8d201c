// The Away Mode card of the systems view: the current presence mode, what it arms, and a choice
// of the three modes that switches the watches to match.

import './watch_screens.css';

import {useState} from 'react';

import {vesselValue} from '../../vessel/config_keys';
import {LOCATION_SOURCE_LABELS, readVesselLocation} from '../../vessel/location';
import {readAnchorConfig} from '../anchor_watch/anchor_config';
import {unitSystemOf} from '../anchor_watch/texts';
import {
  currentPresenceMode,
  describeModeSwitch,
  PRESENCE_MODES,
  type PresenceMode,
  runningSummary,
  setPresenceMode,
} from './presence_modes';
import {
  AUTOMATIC_AWAY_MODE,
  AUTOMATIC_HALF,
  AUTOMATIC_POINTS,
  AWAY_MODE,
  MODE_CONTROLS,
  MODE_LABELS,
  NOT_AVAILABLE_YET,
  POSITION_SOURCE,
} from './texts';
import {useWatchRights} from './use_watch_rights';
import {useWatchView} from './use_watch_view';
import {readZoneConfig} from './zone_config';

export function AwayModeCard({clock = Date.now}: {clock?: () => number}) {
  useWatchView(clock);
  const [said, setSaid] = useState<string | null>(null);
  const rights = useWatchRights(MODE_CONTROLS);
  const mode = currentPresenceMode();
  const position = readVesselLocation();
  const choose = (next: PresenceMode) => {
    if (next === mode) return;
    setSaid(describeModeSwitch(setPresenceMode(next, clock()), unitSystemOf(vesselValue('lt_unit'))));
  };
  return (
    <>
      <section className="glass-card watch-card" aria-label={AWAY_MODE}>
        <h2>
          {AWAY_MODE} <span aria-hidden="true">{MODE_LABELS[mode].icon}</span>{' '}
          <span className={mode === 'aboard' ? 'status-chip watch-chip-ok' : 'status-chip watch-chip-warn'}>
            {MODE_LABELS[mode].label}
          </span>
        </h2>
        <p>{runningSummary(mode, {zoneArmed: readZoneConfig() !== null, anchorArmed: readAnchorConfig() !== null})}</p>
        <div role="radiogroup" aria-label={AWAY_MODE} className="watch-modes">
          {PRESENCE_MODES.map((option) => (
            <label key={option}>
              <input
                type="radio"
                name="presence-mode"
                checked={option === mode}
                disabled={!rights.mayChange}
                onChange={() => choose(option)}
              />
              <span aria-hidden="true">{MODE_LABELS[option].icon}</span> {MODE_LABELS[option].label}
            </label>
          ))}
        </div>
        {!rights.mayChange && <p className="watch-note">{rights.refusal}</p>}
        {said && <p role="status">{said}</p>}
        {position && (
          <p>
            {POSITION_SOURCE}
            {LOCATION_SOURCE_LABELS[position.src]}
          </p>
        )}
      </section>
      <section className="glass-card watch-card" aria-label={`${AUTOMATIC_AWAY_MODE} — ${NOT_AVAILABLE_YET}`}>
        <h2>
          {AUTOMATIC_AWAY_MODE} <span className="status-chip">{NOT_AVAILABLE_YET}</span>
        </h2>
        <p>{AUTOMATIC_HALF}</p>
        <ul>
          {AUTOMATIC_POINTS.map((point) => (
            <li key={point}>{point}</li>
          ))}
        </ul>
      </section>
    </>
  );
}
