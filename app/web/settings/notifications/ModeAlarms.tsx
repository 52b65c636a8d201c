// The per-mode alarm table: which alarms each presence mode arms.

import {
  MODE_ALARMS,
  type ModeAlarmTable,
  PRESENCE_MODES,
  parseModeAlarms,
  saveModeAlarms,
} from '../../alarms/presence/presence_modes';
import {MODE_ALARM_LABELS, MODE_LABELS} from '../../alarms/presence/texts';
import {useStoredText} from '../../base/use_stored';

/**
 * Vessel moved and Anchor drag are watches: their boxes say whether switching to a mode arms the
 * watch or disarms it. A watch that is armed alarms in every mode, whatever its box says.
 */
export const WATCH_ROWS_NOTE =
  'Vessel moved and Anchor drag are watches: a box says whether switching to that mode arms the watch (ticked) or disarms it (not ticked). A watch that is armed alarms in every mode; changing a box changes nothing until the next switch of mode.';

export function ModeAlarms({canChange}: {canChange: boolean}) {
  const table = parseModeAlarms(useStoredText('lt_mode_alarms'));
  const flip = (mode: keyof ModeAlarmTable, alarm: (typeof MODE_ALARMS)[number]) => {
    const next = {...table, [mode]: {...table[mode], [alarm]: !table[mode][alarm]}};
    saveModeAlarms(next);
  };
  return (
    <section className="glass-card">
      <h3>Alarms in each mode</h3>
      <p>
        Which alarms go off for this vessel in Aboard, Away and Anchor. Quiet Mode still decides how loud they are for
        you.
      </p>
      <table>
        <thead>
          <tr>
            <th>Alarm</th>
            {PRESENCE_MODES.map((mode) => (
              <th key={mode}>{MODE_LABELS[mode].label}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {MODE_ALARMS.map((alarm) => (
            <tr key={alarm}>
              <td>{MODE_ALARM_LABELS[alarm]}</td>
              {PRESENCE_MODES.map((mode) => (
                <td key={mode}>
                  <input
                    type="checkbox"
                    aria-label={`${MODE_ALARM_LABELS[alarm]} in ${MODE_LABELS[mode].label}`}
                    checked={table[mode][alarm]}
                    disabled={!canChange}
                    onChange={() => flip(mode, alarm)}
                  />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      <p className="settings-muted">{WATCH_ROWS_NOTE}</p>
      {!canChange && <p className="settings-muted">Only an owner or co-owner can change these.</p>}
    </section>
  );
}
