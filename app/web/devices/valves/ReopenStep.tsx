// The second step of a start during a flood: it names who reports water, and opens the valve only
// on a deliberate "Open anyway"; "Keep it closed" (or Escape) backs out. It takes the focus on the
// safe choice as it appears, and gives it back to the card's controls when it goes.

import {useEffect, useRef} from 'react';

import {KEEP_CLOSED, OPEN_ANYWAY, REOPEN_TITLE, reopenQuestion} from './texts';

export function ReopenStep({
  valve,
  wet,
  onOpen,
  onKeep,
}: {
  valve: string;
  wet: string;
  onOpen: () => void;
  onKeep: () => void;
}) {
  const keep = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    keep.current?.focus();
    return () => {
      if (before?.isConnected) before.focus();
    };
  }, []);
  return (
    <div
      role="alertdialog"
      aria-labelledby="valve-reopen-title"
      aria-describedby="valve-reopen-what"
      className="valve-reopen"
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          onKeep();
        }
      }}
    >
      <h4 id="valve-reopen-title">{`🌊 ${REOPEN_TITLE}`}</h4>
      <p id="valve-reopen-what">{`${wet} ${reopenQuestion(valve)}`}</p>
      <div className="button-row">
        <button ref={keep} type="button" className="btn-primary" onClick={onKeep}>
          {KEEP_CLOSED}
        </button>
        <button type="button" className="btn-danger-glow" onClick={onOpen}>
          {OPEN_ANYWAY}
        </button>
      </div>
    </div>
  );
}
