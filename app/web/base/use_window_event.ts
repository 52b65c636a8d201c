// A screen's subscription to a window event: subscribed on mount, released on unmount, and always
// calling the newest handler, so that a handler that closes over state needs no re-subscription.

import {useEffect, useRef} from 'react';

import {onWindowEvent, type WindowEventName, type WindowEvents} from './events';

export function useWindowEvent<K extends WindowEventName>(name: K, handler: (detail: WindowEvents[K]) => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => onWindowEvent(name, (detail) => latest.current(detail)), [name]);
}
