// The map of a card that the first view shows (the dashboard's position card): the map's frame
// until the card is on screen and the page has gone idle, or until someone touches the frame;
// only then the map, whose library is the largest download of the front end.

import './mini_map.css';

import {lazy, Suspense, useEffect, useRef, useState} from 'react';

import type {MiniMapProps} from './MiniMap';

const MiniMap = lazy(async () => ({default: (await import('./MiniMap')).MiniMap}));

export const SHOW_MAP = 'Show the map';
/** The longest the map waits for an idle moment once its card is on screen. */
export const IDLE_LIMIT_MS = 3000;
/** Where the web view has no idle callback: the wait after the card came on screen. */
export const IDLE_FALLBACK_MS = 200;

function whenIdle(then: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(then, {timeout: IDLE_LIMIT_MS});
    return () => window.cancelIdleCallback(id);
  }
  const timer = setTimeout(then, IDLE_FALLBACK_MS);
  return () => clearTimeout(timer);
}

/** Calls `then` once the element is on screen; at once where the web view cannot tell. */
function whenOnScreen(element: Element, then: () => void): () => void {
  if (typeof IntersectionObserver === 'undefined') {
    then();
    return () => {};
  }
  const observer = new IntersectionObserver((entries) => {
    if (!entries.some((entry) => entry.isIntersecting)) return;
    observer.disconnect();
    then();
  });
  observer.observe(element);
  return () => observer.disconnect();
}

export function DeferredMiniMap(props: MiniMapProps) {
  const [wanted, setWanted] = useState(false);
  const frame = useRef<HTMLButtonElement | null>(null);

  useEffect(() => {
    const element = frame.current;
    if (wanted || !element) return;
    let stopIdle = () => {};
    const stopWatch = whenOnScreen(element, () => {
      stopIdle = whenIdle(() => setWanted(true));
    });
    return () => {
      stopWatch();
      stopIdle();
    };
  }, [wanted]);

  const {fill = false, aspect = '16 / 10'} = props;
  const waiting = (
    <button
      ref={frame}
      type="button"
      className={fill ? 'mini-map mini-map-fill mini-map-waiting' : 'mini-map mini-map-waiting'}
      style={fill ? undefined : {aspectRatio: aspect}}
      aria-label={SHOW_MAP}
      data-state="waiting"
      onPointerDown={() => setWanted(true)}
      onFocus={() => setWanted(true)}
      onClick={() => setWanted(true)}
    />
  );
  if (!wanted) return waiting;
  return (
    <Suspense fallback={waiting}>
      <MiniMap {...props} />
    </Suspense>
  );
}
