// The banner that says quiet mode is on, above every screen; pressing it opens the Quiet Mode
// screen. Hidden by its ✕ until the mode changes or the app is brought back into view; the
// header's reminder stays while it is hidden, so nobody is left guessing whether alarms sound.

import './banners.css';

import {useEffect, useState} from 'react';

import {QUIET_MODE_LABELS} from '../engine/texts';
import {useQuietMode} from '../engine/use_quiet_mode';
import {HIDE_QUIET_BANNER, quietModeOn, SILENT_MODE} from './texts';

export function QuietModeBanner({onOpen}: {onOpen: () => void}) {
  const mode = useQuietMode();
  const [hidden, setHidden] = useState(false);
  // A change of mode shows it again.
  const [hiddenFor, setHiddenFor] = useState(mode);
  if (hidden && hiddenFor !== mode) {
    setHidden(false);
    setHiddenFor(mode);
  }
  useEffect(() => {
    const visible = () => {
      if (document.visibilityState === 'visible') setHidden(false);
    };
    document.addEventListener('visibilitychange', visible);
    return () => document.removeEventListener('visibilitychange', visible);
  }, []);
  if (mode === 'standard' || hidden) return null;
  return (
    <div className="quiet-mode-banner" role="status">
      <button type="button" className="quiet-mode-open" onClick={onOpen}>
        <span aria-hidden="true">🔕</span> {SILENT_MODE}
        {QUIET_MODE_LABELS[mode]}
      </button>
      <button
        type="button"
        aria-label={HIDE_QUIET_BANNER}
        title={HIDE_QUIET_BANNER}
        onClick={() => {
          setHidden(true);
          setHiddenFor(mode);
        }}
      >
        ✕
      </button>
    </div>
  );
}

/** The header's reminder: a small button while quiet mode is on, whether or not its banner shows. */
export function QuietModeIndicator({onOpen}: {onOpen: () => void}) {
  const mode = useQuietMode();
  if (mode === 'standard') return null;
  const label = quietModeOn(QUIET_MODE_LABELS[mode]);
  return (
    <button
      type="button"
      className="header-button quiet-mode-indicator"
      aria-label={label}
      title={label}
      onClick={onOpen}
    >
      🔕
    </button>
  );
}
