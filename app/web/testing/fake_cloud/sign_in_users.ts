// The users of the fake sign-in service, shared by its REST stand-in (routes/sign_in_service.ts,
// which the real SDK talks to), by the fake at the sign-in boundary (testing/fake_sign_in.ts) and by
// the fake cloud, which accepts the ID tokens issued here. ID tokens are unsigned JSON web tokens
// as the service's local emulator issues them: the SDK reads their claims and never checks a
// signature.

import {randomBytes} from 'node:crypto';

import type {Account} from './accounts';

export const TEST_PROJECT_ID = 'saltwhistler-test';

export interface FederatedIdentity {
  providerId: string;
  /** The provider's subject ("sub" claim). */
  rawId: string;
  email: string | null;
}

export interface SignInUserRecord {
  uid: string;
  email: string | null;
  password: string | null;
  emailVerified: boolean;
  displayName: string | null;
  identities: FederatedIdentity[];
  disabled: boolean;
  createdAt: number;
  lastLoginAt: number;
}

export interface IssuedTokens {
  idToken: string;
  refreshToken: string;
  /** Seconds, as text, as the service writes it. */
  expiresIn: string;
}

const base64url = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url');

export class SignInUsers {
  private readonly users = new Map<string, SignInUserRecord>();
  private readonly idTokens = new Map<string, string>();
  private readonly refreshTokens = new Map<string, string>();
  private readonly fixedTokens = new Map<string, string>();
  /** How long an issued ID token lives, in seconds. */
  tokenLifetimeS = 3600;
  /** Every token refresh, by uid, in order. */
  readonly refreshes: string[] = [];

  constructor(private readonly accounts: readonly Account[]) {
    this.reset();
  }

  /** Back to the test accounts alone, each confirmed and with its fixed token still accepted. */
  reset(): void {
    this.users.clear();
    this.idTokens.clear();
    this.refreshTokens.clear();
    this.fixedTokens.clear();
    this.refreshes.length = 0;
    this.tokenLifetimeS = 3600;
    for (const account of this.accounts) {
      this.users.set(account.uid, {
        uid: account.uid,
        email: account.email,
        password: account.password,
        emailVerified: true,
        displayName: account.displayName,
        identities: [],
        disabled: false,
        createdAt: 1,
        lastLoginAt: 1,
      });
      this.fixedTokens.set(account.idToken, account.uid);
    }
  }

  byUid(uid: string): SignInUserRecord | undefined {
    return this.users.get(uid);
  }

  byEmail(email: string): SignInUserRecord | undefined {
    const wanted = email.trim().toLowerCase();
    return [...this.users.values()].find((user) => user.email?.toLowerCase() === wanted);
  }

  byIdentity(providerId: string, rawId: string): SignInUserRecord | undefined {
    return [...this.users.values()].find((user) =>
      user.identities.some((identity) => identity.providerId === providerId && identity.rawId === rawId),
    );
  }

  create(fields: Partial<SignInUserRecord> & {email: string | null}): SignInUserRecord {
    const now = Date.now();
    const user: SignInUserRecord = {
      // Never the same twice, as the service's: state kept by uid must not pass to another test's user.
      uid: `user-${randomBytes(6).toString('hex')}`,
      password: null,
      emailVerified: false,
      displayName: null,
      identities: [],
      disabled: false,
      createdAt: now,
      lastLoginAt: now,
      ...fields,
    };
    this.users.set(user.uid, user);
    return user;
  }

  delete(uid: string): void {
    this.users.delete(uid);
  }

  /** The providers of the account, its first provider first. */
  providerIds(user: SignInUserRecord): string[] {
    return [...(user.password !== null ? ['password'] : []), ...user.identities.map((i) => i.providerId)];
  }

  /** New ID and refresh tokens for a user, as a sign-in or a refresh hands them out. */
  issue(uid: string, signInProvider = 'password'): IssuedTokens {
    const user = this.users.get(uid);
    if (!user) throw new Error(`No test user ${uid}.`);
    const now = Math.floor(Date.now() / 1000);
    const claims = {
      iss: `https://securetoken.google.com/${TEST_PROJECT_ID}`,
      aud: TEST_PROJECT_ID,
      auth_time: now,
      user_id: uid,
      sub: uid,
      iat: now,
      exp: now + this.tokenLifetimeS,
      ...(user.email ? {email: user.email, email_verified: user.emailVerified} : {}),
      // A nonce of its own, so that two tokens issued in one second differ.
      jti: randomBytes(8).toString('hex'),
      firebase: {identities: {}, sign_in_provider: signInProvider},
    };
    const idToken = `${base64url({alg: 'none', typ: 'JWT'})}.${base64url(claims)}.`;
    const refreshToken = randomBytes(24).toString('hex');
    this.idTokens.set(idToken, uid);
    this.refreshTokens.set(refreshToken, uid);
    user.lastLoginAt = Date.now();
    return {idToken, refreshToken, expiresIn: String(this.tokenLifetimeS)};
  }

  /** Fresh tokens for a refresh token; undefined when it was never issued or its user is gone. */
  refresh(refreshToken: string): (IssuedTokens & {uid: string}) | undefined {
    const uid = this.refreshTokens.get(refreshToken);
    if (uid === undefined || !this.users.has(uid)) return undefined;
    this.refreshes.push(uid);
    return {...this.issue(uid), uid};
  }

  /** The user an ID token was issued to (or a test account's fixed token names). */
  uidOf(idToken: string): string | undefined {
    const uid = this.idTokens.get(idToken) ?? this.fixedTokens.get(idToken);
    return uid !== undefined && this.users.has(uid) ? uid : undefined;
  }
}
