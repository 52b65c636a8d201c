// The result line of a device panel: "✓ " and what was done, or "✗ " and why not, from the
// flow's Outcome; nothing before the first run.

import type {Outcome} from '../base/outcome';

export function ResultLine({outcome, done}: {outcome: Outcome<unknown> | null; done: string}) {
  if (outcome === null) return null;
  return (
    <p className={outcome.ok ? 'result-line result-ok' : 'result-line result-error'} role="status">
      {outcome.ok ? `✓ ${done}` : `✗ ${outcome.error}`}
    </p>
  );
}
