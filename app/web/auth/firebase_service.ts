// The hosted sign-in service's client: the one module that imports its SDK. One app of the service
// from the build's web configuration and one auth instance whose session persistence follows the
// host: the service's browser database on a phone, the tab's session storage in the copy the hub
// serves, and the service's defaults elsewhere (the desktop app's session survives restarts).
// Test builds point it at the local stand-in; a build without the configuration gets a client that
// reports nobody signed in and refuses every sign-in with one sentence.

import {type FirebaseApp, initializeApp} from 'firebase/app';
import {
  type Auth,
  type AuthCredential,
  applyActionCode,
  browserLocalPersistence,
  browserPopupRedirectResolver,
  browserSessionPersistence,
  confirmPasswordReset,
  connectAuthEmulator,
  createUserWithEmailAndPassword,
  deleteUser,
  EmailAuthProvider,
  GoogleAuthProvider,
  getAdditionalUserInfo,
  indexedDBLocalPersistence,
  initializeAuth,
  linkWithCredential,
  OAuthProvider,
  onAuthStateChanged,
  type Persistence,
  reauthenticateWithCredential,
  reauthenticateWithPopup,
  reload,
  revokeAccessToken,
  signInWithCredential,
  signInWithEmailAndPassword,
  signInWithPopup,
  signOut,
  type User,
  type UserCredential,
  updatePassword,
  verifyPasswordResetCode,
} from 'firebase/auth';

import type {SignInSettings} from '../base/config';
import {messageOf} from '../base/errors';
import {isRecord} from '../base/json';
import {isDesktopShell, isHubServed, isPhoneShell} from '../platform/hosts';
import {tokenClaims} from './oauth_random';
import {
  type FederatedProvider,
  NOT_CONFIGURED,
  type PendingCredential,
  PROVIDER_IDS,
  type Reauthenticated,
  SignInError,
  type SignInOutcome,
  type SignInService,
  type SignInUser,
} from './sign_in_service';
import {SIGN_IN_NOT_CONFIGURED} from './texts';

export type AuthMode = 'native' | 'hub-session' | 'web';

export function authModeOfHost(): AuthMode {
  if (isPhoneShell()) return 'native';
  if (isHubServed()) return 'hub-session';
  return 'web';
}

const PERSISTENCE: Record<AuthMode, Persistence[]> = {
  native: [indexedDBLocalPersistence],
  'hub-session': [browserSessionPersistence],
  web: [indexedDBLocalPersistence, browserLocalPersistence, browserSessionPersistence],
};

function userOf(user: User): SignInUser {
  return {
    uid: user.uid,
    email: user.email,
    emailVerified: user.emailVerified,
    displayName: user.displayName,
    providerIds: user.providerData.map((info) => info.providerId),
  };
}

function outcomeOf(result: UserCredential): SignInOutcome {
  return {user: userOf(result.user), isNewUser: getAdditionalUserInfo(result)?.isNewUser === true};
}

function credentialOf(provider: FederatedProvider, idToken: string, rawNonce?: string): AuthCredential {
  if (provider === 'google') return GoogleAuthProvider.credential(idToken);
  return new OAuthProvider(PROVIDER_IDS.apple).credential(rawNonce === undefined ? {idToken} : {idToken, rawNonce});
}

/** The provider's access token of a sign-in, when it handed one over. */
function accessTokenOf(provider: FederatedProvider, result: UserCredential): string | null {
  const credential =
    provider === 'google'
      ? GoogleAuthProvider.credentialFromResult(result)
      : OAuthProvider.credentialFromResult(result);
  return credential?.accessToken ?? null;
}

function providerOf(provider: FederatedProvider): GoogleAuthProvider | OAuthProvider {
  if (provider === 'google') return new GoogleAuthProvider();
  const apple = new OAuthProvider(PROVIDER_IDS.apple);
  apple.addScope('email');
  apple.addScope('name');
  return apple;
}

/** The service's refusal as a SignInError, with the credential and address it carried. */
function refusal(reason: unknown, provider?: FederatedProvider): SignInError {
  if (reason instanceof SignInError) return reason;
  const code = isRecord(reason) && typeof reason.code === 'string' ? reason.code : 'auth/internal-error';
  let credential: PendingCredential | null = null;
  let email: string | null = null;
  if (isRecord(reason)) {
    const data = isRecord(reason.customData) ? reason.customData : {};
    if (typeof data.email === 'string') email = data.email;
    if (provider) {
      // The SDK's readers take its own error type; anything else gives no credential.
      const handle =
        provider === 'google'
          ? GoogleAuthProvider.credentialFromError(reason as never)
          : OAuthProvider.credentialFromError(reason as never);
      // The address the provider vouches for, else the service's.
      const claimed = tokenClaims(handle?.idToken ?? '').email;
      if (typeof claimed === 'string' && claimed !== '') email = claimed;
      if (handle) credential = {provider, handle};
    }
  }
  return new SignInError(code, messageOf(reason), credential, email);
}

async function refused<T>(work: () => Promise<T>, provider?: FederatedProvider): Promise<T> {
  try {
    return await work();
  } catch (reason) {
    throw refusal(reason, provider);
  }
}

class FirebaseSignIn implements SignInService {
  constructor(private readonly auth: Auth) {}

  onUserChanged(listener: (user: SignInUser | null) => void): () => void {
    return onAuthStateChanged(this.auth, (user) => listener(user ? userOf(user) : null));
  }

  currentUser(): SignInUser | null {
    const user = this.auth.currentUser;
    return user ? userOf(user) : null;
  }

  signInWithPassword(email: string, password: string): Promise<SignInOutcome> {
    return refused(async () => outcomeOf(await signInWithEmailAndPassword(this.auth, email, password)));
  }

  createUserWithPassword(email: string, password: string): Promise<SignInOutcome> {
    return refused(async () => outcomeOf(await createUserWithEmailAndPassword(this.auth, email, password)));
  }

  signInWithIdToken(provider: FederatedProvider, idToken: string, rawNonce?: string): Promise<SignInOutcome> {
    const credential = credentialOf(provider, idToken, rawNonce);
    return refused(async () => outcomeOf(await signInWithCredential(this.auth, credential)), provider);
  }

  signInWithPopup(provider: FederatedProvider): Promise<SignInOutcome> {
    return refused(
      async () => outcomeOf(await signInWithPopup(this.auth, providerOf(provider), browserPopupRedirectResolver)),
      provider,
    );
  }

  link(credential: PendingCredential): Promise<void> {
    return refused(async () => {
      await linkWithCredential(this.signedIn(), credential.handle as AuthCredential);
    });
  }

  reauthenticateWithPassword(password: string): Promise<void> {
    return refused(async () => {
      const user = this.signedIn();
      await reauthenticateWithCredential(user, EmailAuthProvider.credential(user.email ?? '', password));
    });
  }

  reauthenticateWithPopup(provider: FederatedProvider): Promise<Reauthenticated> {
    return refused(async () => {
      const result = await reauthenticateWithPopup(this.signedIn(), providerOf(provider), browserPopupRedirectResolver);
      return {accessToken: accessTokenOf(provider, result)};
    }, provider);
  }

  reauthenticateWithIdToken(provider: FederatedProvider, idToken: string, rawNonce?: string): Promise<Reauthenticated> {
    return refused(async () => {
      const result = await reauthenticateWithCredential(this.signedIn(), credentialOf(provider, idToken, rawNonce));
      return {accessToken: accessTokenOf(provider, result)};
    }, provider);
  }

  updatePassword(newPassword: string): Promise<void> {
    return refused(() => updatePassword(this.signedIn(), newPassword));
  }

  linkPassword(email: string, password: string): Promise<void> {
    return refused(async () => {
      await linkWithCredential(this.signedIn(), EmailAuthProvider.credential(email, password));
    });
  }

  revokeAppleAccessToken(accessToken: string): Promise<void> {
    return refused(() => revokeAccessToken(this.auth, accessToken));
  }

  reloadUser(): Promise<SignInUser | null> {
    return refused(async () => {
      const user = this.auth.currentUser;
      if (!user) return null;
      await reload(user);
      return userOf(user);
    });
  }

  async idToken(forceRefresh = false): Promise<string | null> {
    const user = this.auth.currentUser;
    return user ? refused(() => user.getIdToken(forceRefresh)) : null;
  }

  signOut(): Promise<void> {
    return refused(() => signOut(this.auth));
  }

  deleteUser(): Promise<void> {
    return refused(() => deleteUser(this.signedIn()));
  }

  verifyPasswordResetCode(code: string): Promise<string> {
    return refused(() => verifyPasswordResetCode(this.auth, code));
  }

  confirmPasswordReset(code: string, newPassword: string): Promise<void> {
    return refused(() => confirmPasswordReset(this.auth, code, newPassword));
  }

  applyActionCode(code: string): Promise<void> {
    return refused(() => applyActionCode(this.auth, code));
  }

  private signedIn(): User {
    const user = this.auth.currentUser;
    if (!user) throw new SignInError('auth/no-current-user', 'Please sign in again.');
    return user;
  }
}

/** A build without the service's configuration: nobody is signed in, and nobody can sign in. */
class UnconfiguredSignIn implements SignInService {
  onUserChanged(listener: (user: SignInUser | null) => void): () => void {
    let live = true;
    queueMicrotask(() => live && listener(null));
    return () => {
      live = false;
    };
  }
  currentUser = () => null;
  idToken = async () => null;
  reloadUser = async () => null;
  signOut = async () => {};
  private refuse = async (): Promise<never> => {
    throw new SignInError(NOT_CONFIGURED, SIGN_IN_NOT_CONFIGURED);
  };
  signInWithPassword = this.refuse;
  createUserWithPassword = this.refuse;
  signInWithIdToken = this.refuse;
  signInWithPopup = this.refuse;
  link = this.refuse;
  reauthenticateWithPassword = this.refuse;
  reauthenticateWithPopup = this.refuse;
  reauthenticateWithIdToken = this.refuse;
  updatePassword = this.refuse;
  linkPassword = this.refuse;
  revokeAppleAccessToken = this.refuse;
  deleteUser = this.refuse;
  verifyPasswordResetCode = this.refuse;
  confirmPasswordReset = this.refuse;
  applyActionCode = this.refuse;
}

let client: SignInService | null = null;

/** The page's one client of the sign-in service, made on first use. */
export function firebaseSignIn(settings: SignInSettings, mode: AuthMode = authModeOfHost()): SignInService {
  client ??= createClient(settings, mode);
  return client;
}

function createClient(settings: SignInSettings, mode: AuthMode): SignInService {
  if (settings.web.apiKey === '' || settings.web.projectId === '') return new UnconfiguredSignIn();
  const app: FirebaseApp = initializeApp(settings.web);
  // The popup road's resolver loads the provider's script at once; the phone and the desktop shell
  // sign in through their own roads and never load it (the popup calls name it themselves).
  const preloadsPopups = mode !== 'native' && !isDesktopShell();
  const auth = initializeAuth(app, {
    persistence: PERSISTENCE[mode],
    ...(preloadsPopups ? {popupRedirectResolver: browserPopupRedirectResolver} : {}),
  });
  // The stand-in's banner would be an element the page did not make; the tests know where they are.
  if (settings.emulator !== null) connectAuthEmulator(auth, settings.emulator, {disableWarnings: true});
  return new FirebaseSignIn(auth);
}
