// Whether the vessel's hub answers on this network: when it last answered the page's standing
// request, whether that is within its freshness limit, and when it stopped. The hub client's
// follower of the hub (hub/linktap_feed.ts) writes it; the hub's tile and card read it, so a hub
// that stops answering is said so within the limit, and a hub never heard here (a member away from
// the boat) is no fault of the boat's.

import {useSyncExternalStore} from 'react';

/** A hub that answers holds the page's request at most 15 s: silence beyond 20 s is silence. */
export const HUB_FRESH_MS = 20000;

export interface HubLanAnswer {
  /** The vessel it is about. */
  vid: string;
  /** When the hub last answered on this network; null when never since the page started. */
  heardAt: number | null;
  /** It answered within HUB_FRESH_MS. */
  answering: boolean;
  /** It answered before and has not since the limit ran out: since when it is silent. */
  silentSince: number | null;
}

const NOBODY: HubLanAnswer = {vid: '', heardAt: null, answering: false, silentSince: null};

let current: HubLanAnswer = NOBODY;
const listeners = new Set<() => void>();

export const hubLanAnswer = (): HubLanAnswer => current;

export function setHubLanAnswer(next: HubLanAnswer): void {
  if (
    next.vid === current.vid &&
    next.heardAt === current.heardAt &&
    next.answering === current.answering &&
    next.silentSince === current.silentSince
  )
    return;
  current = next;
  for (const listener of [...listeners]) listener();
}

export function subscribeHubLan(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The answer for the vessel shown; nothing known of another vessel's hub. */
export function useHubLanAnswer(vid: string): HubLanAnswer {
  const answer = useSyncExternalStore(subscribeHubLan, hubLanAnswer);
  return answer.vid === vid ? answer : {...NOBODY, vid};
}

/** @internal The tests start with no hub heard. */
export function resetHubLanAnswer(): void {
  setHubLanAnswer(NOBODY);
}
