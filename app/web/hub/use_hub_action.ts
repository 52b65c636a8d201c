// One action at a time on a hub screen: its result line (the success text, the outcome's error or
// the thrown failure's message), and a busy flag the screen's polling waits on.

import {useCallback, useRef, useState} from 'react';

import {messageOf} from '../base/errors';

export interface ActionResult {
  text: string;
  ok: boolean;
}

// An answer may carry its own success sentence in `text`.
type ActionAnswer = {ok: boolean; error?: string; text?: string} | undefined;

export function useHubAction(after?: () => void | Promise<void>) {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<ActionResult | null>(null);
  const running = useRef(false);
  const run = useCallback(
    async (work: () => Promise<ActionAnswer>, success = 'Done.', failure = 'Something went wrong.') => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      try {
        const answer = await work();
        if (answer && answer.ok === false) setResult({text: answer.error || failure, ok: false});
        else setResult({text: answer?.text || success, ok: true});
      } catch (reason) {
        setResult({text: messageOf(reason, failure), ok: false});
      } finally {
        running.current = false;
        setBusy(false);
        await after?.();
      }
    },
    [after],
  );
  return {busy, result, setResult, run, running};
}

/** A screen's action, as its parts take it. */
export type HubAction = ReturnType<typeof useHubAction>;
