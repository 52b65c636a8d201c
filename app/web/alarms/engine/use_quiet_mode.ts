// The current quiet mode for a view, re-rendering it on "quiet_mode_changed".

import {useSyncExternalStore} from 'react';

import {onWindowEvent} from '../../base/events';
import {currentQuietMode, type QuietMode} from './quiet_mode';

const subscribe = (changed: () => void) => onWindowEvent('quiet_mode_changed', changed);

export function useQuietMode(): QuietMode {
  return useSyncExternalStore(subscribe, currentQuietMode);
}
