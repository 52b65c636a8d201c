// The one way a screen reads storage: the value of a key, parsed, re-read whenever keys change
// ("settings_updated", or another window's write). The parse function turns the stored text (null
// when absent) into the value, a module's own parse (keys.ts) rather than a new function per
// render; it runs again only when the text changed, so an unchanged key gives the same object
// and renders nothing anew.

import {useCallback, useRef, useSyncExternalStore} from 'react';

import {onWindowEvent} from './events';
import {type KeyValueStore, localStore} from './storage';

function subscribe(changed: () => void): () => void {
  const stopSettings = onWindowEvent('settings_updated', changed);
  window.addEventListener('storage', changed);
  return () => {
    stopSettings();
    window.removeEventListener('storage', changed);
  };
}

export function useStored<T>(key: string, parse: (text: string | null) => T, store: KeyValueStore = localStore): T {
  const last = useRef<{key: string; text: string | null; value: T} | null>(null);
  const read = useCallback(() => {
    const text = store.text(key);
    const previous = last.current;
    if (previous && previous.key === key && previous.text === text) return previous.value;
    const value = parse(text);
    last.current = {key, text, value};
    return value;
  }, [key, parse, store]);
  return useSyncExternalStore(subscribe, read);
}

const asStoredText = (text: string | null) => text;

/** The stored text of a key; null when absent or unreadable. */
export function useStoredText(key: string, store: KeyValueStore = localStore): string | null {
  return useStored(key, asStoredText, store);
}
