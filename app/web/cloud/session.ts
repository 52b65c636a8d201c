// Who the cloud calls are made for: the signed-in user and their ID token, provided by whoever runs
// the sign-in session (the cloud layer does not know the sign-in service). Nobody is signed in
// until a session is provided.

export interface CloudSession {
  /** The signed-in user's id; null when nobody is signed in. */
  uid(): string | null;
  /** The signed-in user's ID token, fresh when asked; null when nobody is signed in. */
  idToken(forceRefresh?: boolean): Promise<string | null>;
}

const NOBODY: CloudSession = {uid: () => null, idToken: async () => null};

let session: CloudSession = NOBODY;

/** Sets the session the cloud calls use; answers the function that clears it again. */
export function provideCloudSession(next: CloudSession): () => void {
  session = next;
  return () => {
    if (session === next) session = NOBODY;
  };
}

export function cloudSession(): CloudSession {
  return session;
}
