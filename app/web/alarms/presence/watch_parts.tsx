// The pieces the watch screens and cards share: the top row with the exit button and the mode's
// chip, and one figure of the figures list, marked when it calls for attention.

import type {ReactNode} from 'react';

import './watch_screens.css';

export function watchFigure(label: string, value: string, highlight = false) {
  return (
    <div className={highlight ? 'watch-figure watch-figure-alert' : 'watch-figure'}>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

export function WatchTop({exitLabel, onExit, children}: {exitLabel: string; onExit: () => void; children: ReactNode}) {
  return (
    <div className="watch-top">
      <button type="button" className="watch-exit" aria-label={exitLabel} title={exitLabel} onClick={onExit}>
        ✕
      </button>
      <span className="status-chip">{children}</span>
    </div>
  );
}
