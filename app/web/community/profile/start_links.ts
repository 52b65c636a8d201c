// Links that open the app at a community action, taken from the address at start-up: a marina link
// becomes the Community view at that marina; a pairing token, a status-page token and a Home
// Station id are kept in the temporary store (until the app closes) and removed from the address,
// other parameters kept. Each waits there for the screen or dialog that handles it.

import {emitSettingsUpdated} from '../../base/events';
import {sessionStore} from '../../base/storage';
import {rewriteMarinaLink} from '../frame/social_route';
import {isPairToken, isStatusToken} from './link_tokens';

export const PENDING_PAIR_KEY = 'sw_pending_pair_token';
export const PENDING_STATUSPAGE_KEY = 'sw_pending_statuspage_token';
export const PENDING_STATION_KEY = 'sw_pending_station_invite';

export const STATION_ID = /^st_[A-Za-z0-9_-]{20}$/;

/** Rewrites and takes the start-up address's community links; answers whether it changed. */
export function takeStartLinks(location: Location = window.location, history: History = window.history): boolean {
  const rewritten = rewriteMarinaLink(location.search);
  const params = new URLSearchParams(rewritten ?? location.search);
  let changed = rewritten !== null;
  const pair = params.get('pair');
  if (isPairToken(pair)) {
    sessionStore.setText(PENDING_PAIR_KEY, pair);
    params.delete('pair');
    changed = true;
  }
  if (params.has('statuspage')) {
    const token = params.get('statuspage');
    if (isStatusToken(token)) sessionStore.setText(PENDING_STATUSPAGE_KEY, token);
    params.delete('statuspage');
    changed = true;
  }
  if (params.has('station')) {
    const station = params.get('station') ?? '';
    if (STATION_ID.test(station)) sessionStore.setText(PENDING_STATION_KEY, station);
    params.delete('station');
    changed = true;
  }
  if (changed) {
    const query = params.toString();
    history.replaceState(history.state, '', `${location.pathname}${query ? `?${query}` : ''}${location.hash}`);
  }
  return changed;
}

export function dropPendingPair(): void {
  sessionStore.remove(PENDING_PAIR_KEY);
  emitSettingsUpdated();
}
