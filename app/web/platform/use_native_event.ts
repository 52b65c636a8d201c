// A component's subscription to a native event. The subscription arrives late (listenNative
// resolves after the shell registered it), so an unmount before then releases it as soon as it
// arrives, and a handler never runs after unmount: a strict-mode double mount ends with exactly
// one live subscription. Outside the desktop shell nothing is subscribed and nothing arrives.

import {useEffect, useRef} from 'react';

import {listenNative} from './bridge';
import type {NativeEvent, NativeEventName, NativeEvents} from './native_commands';

export function useNativeEvent<K extends NativeEventName>(
  name: K,
  handler: (event: NativeEvent<NativeEvents[K]>) => void,
  /** What the console is told, before the reason, when the shell refuses the subscription. */
  failureNote = `Could not listen to the native event ${name}:`,
): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    let mounted = true;
    let unsubscribe: (() => void) | null = null;
    listenNative(name, (event) => {
      if (mounted) latest.current(event);
    }).then(
      (stop) => {
        if (mounted) unsubscribe = stop;
        else stop();
      },
      (reason: unknown) => console.warn(failureNote, reason),
    );
    return () => {
      mounted = false;
      unsubscribe?.();
    };
  }, [name, failureNote]);
}
