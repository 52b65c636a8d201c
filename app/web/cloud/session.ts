// Who the cloud calls are made for: the signed-in user and their ID token, provided by whoever runs
// the sign-in session (the cloud layer does not know the sign-in service). Start-up provides
// `NOBODY_SIGNED_IN` until the sign-in client has loaded; a call before either throws.

import {seam} from '../base/seam';

export interface CloudSession {
  /** The signed-in user's id; null when nobody is signed in. */
  uid(): string | null;
  /** The signed-in user's ID token, fresh when asked; null when nobody is signed in. */
  idToken(forceRefresh?: boolean): Promise<string | null>;
}

export const NOBODY_SIGNED_IN: CloudSession = {uid: () => null, idToken: async () => null};

const session = seam<CloudSession>('the cloud session', {uid: true, idToken: true});

/** Sets the session the cloud calls use; answers the function that puts the previous one back. */
export const provideCloudSession = (next: CloudSession): (() => void) => session.provide(next);

export const cloudSession = (): CloudSession => session.get();
