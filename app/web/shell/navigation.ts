// Where the user is in the app: the view, the dashboard's section and the settings' tab, and the
// view quiet mode was opened from. Screens move with `openScreen` or the "navigate_view" event;
// the start link (`?view=…`) gives the first screen. Every screen shown joins the screen trail.
//
//   openScreen('settings', undefined, 'crew');
//   emitWindowEvent('navigate_view', 'anchor_watch');

import {useSyncExternalStore} from 'react';

import {recordScreen} from '../base/screen_trail';
import type {SectionId} from '../vessel/systems_sections';
import {COMMUNITY_VIEWS, readLink, type View} from './views';

export interface Navigation {
  view: View;
  section: SectionId;
  tab: string;
  /** The view quiet mode returns to. */
  quietFrom: View;
  /** Where the anchor, underway and away screens return to: the screen they were opened from. */
  modeFrom: {view: View; section: SectionId};
  /** Where the community screen is (its own path), for the trail. */
  communityPath: string;
}

const START: Navigation = {
  view: 'systems',
  section: 'dashboard',
  tab: 'vehicle',
  quietFrom: 'systems',
  modeFrom: {view: 'systems', section: 'location'},
  communityPath: '',
};

const WATCH_MODES: ReadonlySet<View> = new Set<View>(['anchor', 'underway', 'away']);

let current: Navigation = START;
const listeners = new Set<() => void>();

function set(next: Navigation): void {
  if (
    next.view === current.view &&
    next.section === current.section &&
    next.tab === current.tab &&
    next.quietFrom === current.quietFrom &&
    next.modeFrom === current.modeFrom &&
    next.communityPath === current.communityPath
  ) {
    return;
  }
  current = next;
  for (const listener of [...listeners]) listener();
}

export const navigation = (): Navigation => current;

/** Opens a screen: the section and tab when given, then the view. */
export function openScreen(view: View, section?: SectionId, tab?: string): void {
  const quietFrom = view === 'quiet' && current.view !== 'quiet' ? current.view : current.quietFrom;
  const modeFrom =
    WATCH_MODES.has(view) && !WATCH_MODES.has(current.view) && current.view !== 'quiet'
      ? {view: current.view, section: current.section}
      : current.modeFrom;
  set({...current, section: section ?? current.section, tab: tab ?? current.tab, view, quietFrom, modeFrom});
}

/** Leaves a watch's full screen for the screen it was opened from (the Location section at start). */
export function leaveWatchMode(): void {
  const {view, section} = current.modeFrom;
  openScreen(view, view === 'systems' ? section : undefined);
}

/** Opens the screen a link word names; an unknown word changes nothing. */
export function navigateTo(word: string): boolean {
  const target = readLink(word);
  if (!target) return false;
  openScreen(target.view, target.section, target.tab);
  return true;
}

export function setCommunityPath(path: string): void {
  set({...current, communityPath: path});
}

/** The first screen: the start link's, else friends for a community-only user, else the dashboard. */
export function startNavigation(query: string, communityOnly: boolean): void {
  current = {...START, view: communityOnly ? 'friends' : 'systems'};
  const target = readLink(new URLSearchParams(query).get('view'));
  if (target) openScreen(target.view, target.section, target.tab);
  // A watch screen the link opened was opened from nowhere: it returns to the Location section.
  current = {...current, modeFrom: START.modeFrom};
  for (const listener of [...listeners]) listener();
}

/** The view shown: a community-only user sees friends in place of what they may not open. */
export function shownView(view: View, communityOnly: boolean): View {
  return communityOnly && !COMMUNITY_VIEWS.has(view) ? 'friends' : view;
}

/** The trail's name of a screen: the view, then the section or tab, or the community path. */
export function screenName(nav: Navigation, view: View = nav.view): string {
  const parts: string[] = [view];
  if (view === 'systems') parts.push(nav.section);
  else if (view === 'settings') parts.push(nav.tab);
  else if (view === 'friends') {
    const path = nav.communityPath
      .split('/')
      .filter((segment) => /^[a-z-]+$/.test(segment))
      .join('/');
    if (path !== '') parts.push(path);
  }
  return parts.join(':');
}

export function recordShown(nav: Navigation, view: View, now?: number): void {
  recordScreen(screenName(nav, view), now);
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useNavigation(): Navigation {
  return useSyncExternalStore(subscribe, navigation);
}
