// The history range the tiles' trends cover, one button per range.

import {RANGES, type RangeKey} from './layout';
import {HISTORY} from './texts';

export function HistoryRange({range, onChoose}: {range: RangeKey; onChoose: (key: RangeKey) => void}) {
  return (
    <fieldset className="dashboard-range">
      <legend>{HISTORY}</legend>
      {RANGES.map((r) => (
        <button
          key={r.key}
          type="button"
          aria-pressed={r.key === range}
          className={r.key === range ? 'btn-primary' : 'btn-secondary'}
          onClick={() => onChoose(r.key)}
        >
          {r.label}
        </button>
      ))}
    </fieldset>
  );
}
