// The one result line under a form or panel: a plain sentence in its tone, or a flow's Outcome
// ("✓ " and what was done, or "✗ " and why not). Nothing before the first run or for an empty
// sentence. Read out as a status by default, as an alert when it must interrupt.

import type {Outcome} from '../base/outcome';

export type ResultTone = 'ok' | 'error' | 'plain';

type What = {text: string; tone?: ResultTone} | {outcome: Outcome<unknown> | null; done: string};

export type ResultLineProps = What & {
  /** How a screen reader hears it: 'status' (the default), 'alert', or not announced. */
  announce?: 'status' | 'alert' | 'none';
  /** Inside a line of other text (a "✓ Saved" beside a control). */
  inline?: boolean;
};

const CLASS: Record<ResultTone, string> = {
  ok: 'result-line result-ok',
  error: 'result-line result-error',
  plain: 'result-line',
};

export function ResultLine(props: ResultLineProps) {
  let text: string;
  let tone: ResultTone;
  if ('outcome' in props) {
    if (props.outcome === null) return null;
    text = props.outcome.ok ? `✓ ${props.done}` : `✗ ${props.outcome.error}`;
    tone = props.outcome.ok ? 'ok' : 'error';
  } else {
    text = props.text;
    tone = props.tone ?? 'plain';
  }
  if (text === '') return null;
  const announce = props.announce ?? 'status';
  const role = announce === 'none' ? undefined : announce;
  return props.inline ? (
    <span className={CLASS[tone]} role={role}>
      {text}
    </span>
  ) : (
    <p className={CLASS[tone]} role={role}>
      {text}
    </p>
  );
}
