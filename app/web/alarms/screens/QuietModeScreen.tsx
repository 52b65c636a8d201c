// The Quiet Mode screen: the signed-in user picks how much the alarms may sound. A choice shows
// at once and is saved to the account; a refusal goes back to the mode in force and says why.

import './screens.css';

import {useEffect, useState} from 'react';

import {messageOf} from '../../base/errors';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {QUIET_MODES, type QuietMode, saveQuietMode} from '../engine/quiet_mode';
import {QUIET_MODE_LABELS, QUIET_MODE_SILENCES, QUIET_MODE_UNTIL} from '../engine/texts';
import {useQuietMode} from '../engine/use_quiet_mode';
import {quietExitTarget} from './quiet_exit';
import {COULD_NOT_SAVE, EXIT_QUIET_MODE, NOTIFICATIONS, QUIET_MODE, TAP_AGAIN_TO_SILENCE_ALL} from './texts';

export const SECOND_PRESS_MS = 4000;

export interface QuietModeScreenProps {
  /** Leaves the screen for the view given. */
  onExit: (view: string) => void;
  /** The view the screen was opened from. */
  from?: string | null;
  /** The user uses only the community features. */
  socialOnly?: boolean;
  onNotificationSettings?: () => void;
  cloud?: CloudCallOptions;
  clock?: () => number;
}

export function QuietModeScreen({
  onExit,
  from = null,
  socialOnly = false,
  onNotificationSettings,
  cloud,
  clock = Date.now,
}: QuietModeScreenProps) {
  const current = useQuietMode();
  // The mode being saved; the selection follows the mode in force otherwise.
  const [saving, setSaving] = useState<QuietMode | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Silencing even the emergency alarms takes a second press within a few seconds.
  const [askedAt, setAskedAt] = useState<number | null>(null);
  const selected = saving ?? current;
  const askPending = askedAt !== null && clock() - askedAt <= SECOND_PRESS_MS;
  // The question goes again once its time is up.
  useEffect(() => {
    if (askedAt === null) return;
    const timer = setTimeout(() => setAskedAt(null), SECOND_PRESS_MS);
    return () => clearTimeout(timer);
  }, [askedAt]);

  const choose = async (mode: QuietMode) => {
    if (saving !== null || mode === current) return;
    if (mode === 'all' && (askedAt === null || clock() - askedAt > SECOND_PRESS_MS)) {
      setAskedAt(clock());
      return;
    }
    setAskedAt(null);
    setSaving(mode);
    setError(null);
    try {
      await saveQuietMode(mode, cloud);
    } catch (reason) {
      setError(messageOf(reason, COULD_NOT_SAVE));
    } finally {
      setSaving(null);
    }
  };

  return (
    <div className="quiet-mode-screen theme-dark">
      <div className="quiet-mode-top">
        <button
          type="button"
          className="quiet-mode-exit"
          aria-label={EXIT_QUIET_MODE}
          title={EXIT_QUIET_MODE}
          onClick={() => onExit(quietExitTarget(from, socialOnly))}
        >
          ✕
        </button>
        <span className="status-chip">
          <span aria-hidden="true">🔕</span> {QUIET_MODE}
        </span>
      </div>
      <fieldset className="quiet-mode-choices" aria-label={QUIET_MODE}>
        {QUIET_MODES.map((mode) => (
          <div key={mode} className="quiet-mode-option">
            <button
              type="button"
              className={mode === selected ? 'quiet-mode-choice selected' : 'quiet-mode-choice'}
              aria-pressed={mode === selected}
              aria-busy={mode === saving}
              aria-describedby={`quiet-mode-what-${mode}`}
              onClick={() => void choose(mode)}
            >
              {mode === selected && <span className="quiet-mode-tick">✓ </span>}
              {mode === 'all' && askPending ? TAP_AGAIN_TO_SILENCE_ALL : QUIET_MODE_LABELS[mode]}
            </button>
            <p className="quiet-mode-what" id={`quiet-mode-what-${mode}`}>
              {QUIET_MODE_SILENCES[mode]}
            </p>
          </div>
        ))}
        <p className="quiet-mode-until">{QUIET_MODE_UNTIL}</p>
        {error && (
          <p className="quiet-mode-error" role="alert">
            {error}
          </p>
        )}
      </fieldset>
      {onNotificationSettings && (
        <button type="button" className="btn-secondary quiet-mode-notifications" onClick={onNotificationSettings}>
          {NOTIFICATIONS}
        </button>
      )}
    </div>
  );
}
