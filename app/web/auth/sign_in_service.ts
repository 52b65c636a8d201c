// What the front end asks of the hosted sign-in service, as one interface: the SDK's client
// (firebase_service.ts) is the only implementation that ships, and the tests' fake
// (testing/fake_sign_in.ts) the other, so nothing outside this folder sees the SDK's types.

/** A provider of the account, as the service names it: "password", "google.com", "apple.com". */
export type ProviderId = string;

export type FederatedProvider = 'google' | 'apple';

export const PROVIDER_IDS: Record<FederatedProvider, ProviderId> = {google: 'google.com', apple: 'apple.com'};

export const PROVIDER_NAMES: Record<FederatedProvider, string> = {google: 'Google', apple: 'Apple'};

export interface SignInUser {
  uid: string;
  email: string | null;
  emailVerified: boolean;
  displayName: string | null;
  /** The account's providers, its first provider first. */
  providerIds: ProviderId[];
}

export interface SignInOutcome {
  user: SignInUser;
  /** The service created the account with this sign-in. */
  isNewUser: boolean;
}

/** A Google or Apple credential the service refused for an account that exists, kept for linking. */
export interface PendingCredential {
  provider: FederatedProvider;
  /** The service's own credential object; only the client that made it reads it. */
  handle: unknown;
}

/** A refusal by the service: its code ("auth/invalid-credential") and what came with it. */
export class SignInError extends Error {
  override name = 'SignInError';

  constructor(
    readonly code: string,
    message: string,
    readonly credential: PendingCredential | null = null,
    /** The address the refused sign-in was for, when the service said. */
    readonly email: string | null = null,
  ) {
    super(message);
  }
}

/** A fresh proof of the signed-in user; Apple's access token when the provider handed one over. */
export interface Reauthenticated {
  accessToken: string | null;
}

export const NOT_CONFIGURED = 'auth/not-configured';

export interface SignInService {
  /**
   * Watches the signed-in user. The first call comes once the service knows whether someone is
   * signed in (the first sign-in answer), then one call per change.
   */
  onUserChanged(listener: (user: SignInUser | null) => void): () => void;
  currentUser(): SignInUser | null;
  signInWithPassword(email: string, password: string): Promise<SignInOutcome>;
  createUserWithPassword(email: string, password: string): Promise<SignInOutcome>;
  /** Signs in with an ID token of Google, or of Apple with the raw nonce whose hash it carries. */
  signInWithIdToken(provider: FederatedProvider, idToken: string, rawNonce?: string): Promise<SignInOutcome>;
  /** Browser hosts only: the provider's own window. */
  signInWithPopup(provider: FederatedProvider): Promise<SignInOutcome>;
  /** Adds a kept credential to the signed-in account. */
  link(credential: PendingCredential): Promise<void>;
  reauthenticateWithPassword(password: string): Promise<void>;
  /** Proves the signed-in user again in the provider's window; answers the provider's access token. */
  reauthenticateWithPopup(provider: FederatedProvider): Promise<Reauthenticated>;
  /** Proves the signed-in user again with a provider's ID token (the desktop roads). */
  reauthenticateWithIdToken(provider: FederatedProvider, idToken: string, rawNonce?: string): Promise<Reauthenticated>;
  /** Sets a new password on the signed-in account; the service asks for a recent sign-in first. */
  updatePassword(newPassword: string): Promise<void>;
  /** Adds an e-mail-and-password sign-in to the signed-in account. */
  linkPassword(email: string, password: string): Promise<void>;
  /** Revokes an Apple access token, which disconnects the app from the person's Apple Account. */
  revokeAppleAccessToken(accessToken: string): Promise<void>;
  /** Reads the user afresh from the service (a confirmed address, a new provider). */
  reloadUser(): Promise<SignInUser | null>;
  /** The signed-in user's ID token, fresh when asked; null when nobody is signed in. */
  idToken(forceRefresh?: boolean): Promise<string | null>;
  signOut(): Promise<void>;
  /** Deletes the signed-in user's account. */
  deleteUser(): Promise<void>;
  /** Checks a password-reset code; answers the address it is for. */
  verifyPasswordResetCode(code: string): Promise<string>;
  confirmPasswordReset(code: string, newPassword: string): Promise<void>;
  applyActionCode(code: string): Promise<void>;
}

/** The code of a failure, for the service's refusals and anything else that carries one. */
export function signInCodeOf(reason: unknown): string {
  if (reason instanceof SignInError) return reason.code;
  if (typeof reason === 'object' && reason !== null && 'code' in reason) {
    const code = (reason as {code: unknown}).code;
    if (typeof code === 'string') return code;
  }
  return '';
}
