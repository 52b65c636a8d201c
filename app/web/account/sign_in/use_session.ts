// The page's session for its screens: the state the gates decide on, and the services the sign-in
// screens use once the sign-in client has answered.

import {createContext, useContext, useSyncExternalStore} from 'react';

import type {Session, SessionState, SignInServices} from './session';

export const SessionContext = createContext<Session | null>(null);

export function usePageSession(): Session {
  const session = useContext(SessionContext);
  if (!session) throw new Error('A sign-in screen was shown outside the page session.');
  return session;
}

export function useSessionState(): SessionState {
  const session = usePageSession();
  return useSyncExternalStore(session.subscribe, session.state);
}

export function useSignInServices(): SignInServices {
  return usePageSession().services;
}
