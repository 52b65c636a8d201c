// A sentence for the person after a sign-in that succeeded with something to say (a credential not
// connected, Apple's hidden address). Kept in the tab's session storage, because a sign-in that
// changes the account reloads the page before anything shows.

import {emitSettingsUpdated} from '../../base/events';
import {sessionStore} from '../../base/storage';

export const NOTICE_KEY = 'ovik.signInNotice';

export function showSignInNotice(text: string): void {
  sessionStore.setText(NOTICE_KEY, text);
  emitSettingsUpdated();
}

export function dismissSignInNotice(): void {
  sessionStore.remove(NOTICE_KEY);
  emitSettingsUpdated();
}
