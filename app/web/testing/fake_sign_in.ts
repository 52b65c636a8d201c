// The fake at the sign-in boundary, for jsdom tests: the SignInService the front end sees, over the
// same users as the fake cloud (pass cloud.signIn), so that its ID tokens are the ones the fake
// cloud accepts. Like the service it answers the user watch once it knows who is signed in (a test
// can hold that first answer), notifies only when the signed-in user changes, refuses with the
// service's "auth/…" codes, and tells a new federated account from a returning one. Sensitive
// changes (a new password, an added password) need a sign-in of the last five minutes by its clock,
// as the service's do: a session restored at the start is not recent unless the test says so; five
// wrong passwords in a row lock the account's password checks ("auth/too-many-requests").
//
//   const signIn = new FakeSignIn({users: cloud.signIn});
//   signIn.refuseNext('signInWithPassword', 'auth/network-request-failed');

import {createHash} from 'node:crypto';

import {
  type FederatedProvider,
  type PendingCredential,
  PROVIDER_IDS,
  type Reauthenticated,
  SignInError,
  type SignInOutcome,
  type SignInService,
  type SignInUser,
} from '../auth/sign_in_service';
import {ACCOUNTS} from './fake_cloud/accounts';
import {type SignInUserRecord, SignInUsers} from './fake_cloud/sign_in_users';

/** An unsigned ID token of Google or Apple with the given claims, as the providers' tests need. */
export function providerIdToken(claims: Record<string, unknown>): string {
  const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url');
  return `${part({alg: 'none', typ: 'JWT'})}.${part({iss: 'fake-provider', ...claims})}.`;
}

function claimsOf(token: string): Record<string, unknown> {
  try {
    const claims = JSON.parse(Buffer.from(token.split('.')[1] ?? '', 'base64url').toString('utf8'));
    return typeof claims === 'object' && claims !== null ? claims : {};
  } catch {
    return {};
  }
}

type Operation = Exclude<keyof SignInService, 'onUserChanged' | 'currentUser'>;

interface Refusal {
  code: string;
  message?: string;
  credential?: PendingCredential | null;
  email?: string | null;
}

export interface FakeSignInOptions {
  users?: SignInUsers;
  /** Signed in at the start (a session that survived a reload). */
  signedIn?: string;
  /** The first answer waits for answer(): a service that does not answer. */
  holdFirstAnswer?: boolean;
  /** The restored session counts as a recent sign-in. */
  recentSignIn?: boolean;
  /** The service's clock, in ms. */
  now?: () => number;
}

/** How long a sign-in counts as recent for sensitive changes. */
export const RECENT_SIGN_IN_MS = 5 * 60 * 1000;
/** Wrong passwords in a row before the service refuses to check more. */
export const PASSWORD_ATTEMPTS = 5;

export class FakeSignIn implements SignInService {
  readonly users: SignInUsers;
  /** Every operation called, in order, with its arguments. */
  readonly calls: {operation: Operation; args: unknown[]}[] = [];
  private user: SignInUserRecord | null = null;
  private token: string | null = null;
  private answered = false;
  private readonly listeners = new Set<(user: SignInUser | null) => void>();
  private readonly refusals = new Map<Operation, Refusal[]>();
  private readonly popups: {provider: FederatedProvider; idToken: string; accessToken: string | null}[] = [];
  private readonly now: () => number;
  /** When the signed-in user last proved who they are. */
  private provedAt = Number.NEGATIVE_INFINITY;
  private readonly wrongPasswords = new Map<string, number>();
  /** Apple access tokens handed out by popups and not revoked yet. */
  readonly appleAccessTokens = new Set<string>();
  /** Apple access tokens revoked, in order. */
  readonly revokedAppleTokens: string[] = [];

  constructor(options: FakeSignInOptions = {}) {
    this.users = options.users ?? new SignInUsers(Object.values(ACCOUNTS));
    this.now = options.now ?? Date.now;
    if (options.signedIn) this.become(this.users.byUid(options.signedIn) ?? null, false);
    if (options.signedIn && options.recentSignIn) this.provedAt = this.now();
    if (!options.holdFirstAnswer) queueMicrotask(() => this.answer());
  }

  /** Delivers the first answer (when it was held). */
  answer(): void {
    if (this.answered) return;
    this.answered = true;
    for (const listener of [...this.listeners]) listener(this.currentUser());
  }

  /** The next call of `operation` fails with the service's code. */
  refuseNext(operation: Operation, code: string, extras: Omit<Refusal, 'code'> = {}): void {
    this.refusals.set(operation, [...(this.refusals.get(operation) ?? []), {code, ...extras}]);
  }

  /**
   * The next popup of `provider` comes back with this provider ID token (and, for Apple, this access
   * token); a sign-in popup without one is closed.
   */
  answerPopup(provider: FederatedProvider, idToken: string, accessToken: string | null = null): void {
    this.popups.push({provider, idToken, accessToken});
    if (accessToken !== null) this.appleAccessTokens.add(accessToken);
  }

  onUserChanged(listener: (user: SignInUser | null) => void): () => void {
    this.listeners.add(listener);
    if (this.answered) queueMicrotask(() => this.listeners.has(listener) && listener(this.currentUser()));
    return () => this.listeners.delete(listener);
  }

  currentUser(): SignInUser | null {
    const user = this.user && this.users.byUid(this.user.uid);
    if (!user) return null;
    return {
      uid: user.uid,
      email: user.email,
      emailVerified: user.emailVerified,
      displayName: user.displayName,
      providerIds: this.users.providerIds(user),
    };
  }

  async signInWithPassword(email: string, password: string): Promise<SignInOutcome> {
    this.record('signInWithPassword', email, password);
    const user = this.users.byEmail(email);
    if (!user || user.password === null) {
      throw new SignInError('auth/invalid-credential', 'Firebase: Error (auth/invalid-credential).');
    }
    this.checkPassword(user, password);
    return this.signedIn(user, false);
  }

  async createUserWithPassword(email: string, password: string): Promise<SignInOutcome> {
    this.record('createUserWithPassword', email, password);
    if (this.users.byEmail(email)) {
      throw new SignInError('auth/email-already-in-use', 'Firebase: Error (auth/email-already-in-use).');
    }
    if (password.length < 6) throw new SignInError('auth/weak-password', 'Password should be at least 6 characters');
    return this.signedIn(this.users.create({email: email.toLowerCase(), password}), true);
  }

  async signInWithIdToken(provider: FederatedProvider, idToken: string, rawNonce?: string): Promise<SignInOutcome> {
    this.record('signInWithIdToken', provider, idToken, rawNonce);
    return this.federated(provider, idToken, rawNonce);
  }

  async signInWithPopup(provider: FederatedProvider): Promise<SignInOutcome> {
    this.record('signInWithPopup', provider);
    const at = this.popups.findIndex((popup) => popup.provider === provider);
    if (at < 0) throw new SignInError('auth/popup-closed-by-user', 'Firebase: Error (auth/popup-closed-by-user).');
    const [popup] = this.popups.splice(at, 1);
    return this.federated(provider, popup?.idToken ?? '');
  }

  async link(credential: PendingCredential): Promise<void> {
    this.record('link', credential);
    const user = this.signedInRecord();
    const claims = claimsOf(String((credential.handle as {idToken?: string}).idToken ?? ''));
    const providerId = PROVIDER_IDS[credential.provider];
    const rawId = String(claims.sub ?? '');
    const owner = this.users.byIdentity(providerId, rawId);
    if (owner && owner.uid !== user.uid) throw new SignInError('auth/credential-already-in-use', 'in use');
    if (!owner) user.identities.push({providerId, rawId, email: (claims.email as string) ?? null});
  }

  async reauthenticateWithPassword(password: string): Promise<void> {
    this.record('reauthenticateWithPassword', password);
    const user = this.signedInRecord();
    if (user.password === null)
      throw new SignInError('auth/invalid-credential', 'Firebase: Error (auth/invalid-credential).');
    this.checkPassword(user, password);
    this.provedAt = this.now();
  }

  /** Without an answered popup the provider vouches for the signed-in user at once. */
  async reauthenticateWithPopup(provider: FederatedProvider): Promise<Reauthenticated> {
    this.record('reauthenticateWithPopup', provider);
    const user = this.signedInRecord();
    const at = this.popups.findIndex((popup) => popup.provider === provider);
    if (at < 0) {
      this.provedAt = this.now();
      return {accessToken: null};
    }
    const [popup] = this.popups.splice(at, 1);
    this.proveIdentity(user, provider, popup?.idToken ?? '');
    return {accessToken: popup?.accessToken ?? null};
  }

  async reauthenticateWithIdToken(
    provider: FederatedProvider,
    idToken: string,
    rawNonce?: string,
  ): Promise<Reauthenticated> {
    this.record('reauthenticateWithIdToken', provider, idToken, rawNonce);
    const user = this.signedInRecord();
    if (provider === 'apple') this.checkNonce(idToken, rawNonce);
    this.proveIdentity(user, provider, idToken);
    return {accessToken: null};
  }

  async updatePassword(newPassword: string): Promise<void> {
    this.record('updatePassword', newPassword);
    const user = this.recentlyProved();
    if (newPassword.length < 6)
      throw new SignInError(
        'auth/weak-password',
        'Firebase: Password should be at least 6 characters (auth/weak-password).',
      );
    user.password = newPassword;
  }

  async linkPassword(email: string, password: string): Promise<void> {
    this.record('linkPassword', email, password);
    const user = this.signedInRecord();
    if (user.password !== null)
      throw new SignInError('auth/provider-already-linked', 'Firebase: Error (auth/provider-already-linked).');
    const holder = this.users.byEmail(email);
    if (holder && holder.uid !== user.uid) {
      throw new SignInError('auth/email-already-in-use', 'Firebase: Error (auth/email-already-in-use).');
    }
    this.recentlyProved();
    if (password.length < 6)
      throw new SignInError(
        'auth/weak-password',
        'Firebase: Password should be at least 6 characters (auth/weak-password).',
      );
    user.password = password;
    user.email ??= email.toLowerCase();
  }

  async revokeAppleAccessToken(accessToken: string): Promise<void> {
    this.record('revokeAppleAccessToken', accessToken);
    if (!this.appleAccessTokens.delete(accessToken)) {
      throw new SignInError('auth/invalid-credential', 'Firebase: Error (auth/invalid-credential).');
    }
    this.revokedAppleTokens.push(accessToken);
  }

  async reloadUser(): Promise<SignInUser | null> {
    this.record('reloadUser');
    return this.currentUser();
  }

  async idToken(forceRefresh = false): Promise<string | null> {
    this.record('idToken', forceRefresh);
    if (!this.user || !this.users.byUid(this.user.uid)) return null;
    if (forceRefresh || this.token === null) this.token = this.users.issue(this.user.uid).idToken;
    return this.token;
  }

  async signOut(): Promise<void> {
    this.record('signOut');
    this.become(null);
  }

  async deleteUser(): Promise<void> {
    this.record('deleteUser');
    const user = this.signedInRecord();
    this.users.delete(user.uid);
    this.become(null);
  }

  /** The codes of the service's e-mail links: a reset or a confirmation for an address. */
  readonly actionCodes = new Map<string, {kind: 'resetPassword' | 'verifyEmail'; email: string}>();

  async verifyPasswordResetCode(code: string): Promise<string> {
    this.record('verifyPasswordResetCode', code);
    return this.actionCode(code, 'resetPassword').email;
  }

  async confirmPasswordReset(code: string, newPassword: string): Promise<void> {
    this.record('confirmPasswordReset', code, newPassword);
    const {email} = this.actionCode(code, 'resetPassword');
    if (newPassword.length < 6) throw new SignInError('auth/weak-password', 'Firebase: Error (auth/weak-password).');
    const user = this.users.byEmail(email);
    if (!user) throw new SignInError('auth/user-not-found', 'Firebase: Error (auth/user-not-found).');
    user.password = newPassword;
    this.actionCodes.delete(code);
  }

  async applyActionCode(code: string): Promise<void> {
    this.record('applyActionCode', code);
    const {email} = this.actionCode(code, 'verifyEmail');
    const user = this.users.byEmail(email);
    if (user) user.emailVerified = true;
    this.actionCodes.delete(code);
  }

  private actionCode(code: string, kind: 'resetPassword' | 'verifyEmail') {
    const found = this.actionCodes.get(code);
    if (!found || found.kind !== kind) {
      throw new SignInError('auth/invalid-action-code', 'Firebase: Error (auth/invalid-action-code).');
    }
    return found;
  }

  /** A wrong password counts towards the lock; a right one clears the count. */
  private checkPassword(user: SignInUserRecord, password: string): void {
    const wrong = this.wrongPasswords.get(user.uid) ?? 0;
    if (wrong >= PASSWORD_ATTEMPTS) {
      throw new SignInError('auth/too-many-requests', 'Firebase: Error (auth/too-many-requests).');
    }
    if (user.password !== password) {
      this.wrongPasswords.set(user.uid, wrong + 1);
      // The service no longer tells a wrong password from an unknown address.
      throw new SignInError('auth/invalid-credential', 'Firebase: Error (auth/invalid-credential).');
    }
    this.wrongPasswords.delete(user.uid);
  }

  private recentlyProved(): SignInUserRecord {
    const user = this.signedInRecord();
    if (this.now() - this.provedAt > RECENT_SIGN_IN_MS) {
      throw new SignInError('auth/requires-recent-login', 'Firebase: Error (auth/requires-recent-login).');
    }
    return user;
  }

  /** The provider's token must be for the signed-in user's identity with that provider. */
  private proveIdentity(user: SignInUserRecord, provider: FederatedProvider, idToken: string): void {
    const rawId = String(claimsOf(idToken).sub ?? '');
    const providerId = PROVIDER_IDS[provider];
    if (!user.identities.some((identity) => identity.providerId === providerId && identity.rawId === rawId)) {
      throw new SignInError('auth/user-mismatch', 'Firebase: Error (auth/user-mismatch).');
    }
    this.provedAt = this.now();
  }

  private checkNonce(idToken: string, rawNonce?: string): void {
    const hashed = createHash('sha256')
      .update(rawNonce ?? '')
      .digest('hex');
    if (hashed !== claimsOf(idToken).nonce) {
      throw new SignInError('auth/missing-or-invalid-nonce', 'Firebase: Error (auth/missing-or-invalid-nonce).');
    }
  }

  /** Records the call and throws its refusal when one is queued. */
  private record(operation: Operation, ...args: unknown[]): void {
    this.calls.push({operation, args});
    const refusal = this.refusals.get(operation)?.shift();
    if (refusal) {
      throw new SignInError(
        refusal.code,
        refusal.message ?? `Firebase: Error (${refusal.code}).`,
        refusal.credential ?? null,
        refusal.email ?? null,
      );
    }
  }

  private federated(provider: FederatedProvider, idToken: string, rawNonce?: string): SignInOutcome {
    const claims = claimsOf(idToken);
    const rawId = typeof claims.sub === 'string' ? claims.sub : '';
    if (rawId === '') throw new SignInError('auth/invalid-credential', 'Firebase: Error (auth/invalid-credential).');
    if (provider === 'apple') this.checkNonce(idToken, rawNonce);
    const providerId = PROVIDER_IDS[provider];
    const email = typeof claims.email === 'string' ? claims.email : null;
    const known = this.users.byIdentity(providerId, rawId);
    if (known) return this.signedIn(known, false);
    const existing = email ? this.users.byEmail(email) : undefined;
    if (existing) {
      throw new SignInError(
        'auth/account-exists-with-different-credential',
        'Firebase: Error (auth/account-exists-with-different-credential).',
        {provider, handle: {idToken}},
        email,
      );
    }
    const user = this.users.create({email, emailVerified: true, identities: [{providerId, rawId, email}]});
    return this.signedIn(user, true);
  }

  private signedIn(user: SignInUserRecord, isNewUser: boolean): SignInOutcome {
    this.become(user);
    this.provedAt = this.now();
    return {user: this.currentUser() as SignInUser, isNewUser};
  }

  private signedInRecord(): SignInUserRecord {
    const user = this.user && this.users.byUid(this.user.uid);
    if (!user) throw new SignInError('auth/no-current-user', 'Please sign in again.');
    return user;
  }

  /** Like the service, the watch hears of a change of user only. */
  private become(user: SignInUserRecord | null, notify = true): void {
    const before = this.user?.uid ?? null;
    this.user = user;
    this.token = null;
    if (!notify || !this.answered || before === (user?.uid ?? null)) return;
    const current = this.currentUser();
    queueMicrotask(() => {
      for (const listener of [...this.listeners]) listener(current);
    });
  }
}
