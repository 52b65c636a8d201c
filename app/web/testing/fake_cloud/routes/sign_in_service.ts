// A small stand-in of the hosted sign-in service's REST calls, where the SDK sends them when it is
// connected to a local emulator ({base}/identitytoolkit.googleapis.com/…, {base}/securetoken…):
// sign-up, password sign-in, ID-token sign-in for Google and Apple (checking Apple's nonce as the
// service does), account lookup, a password change, deletion, and token refresh. Errors come in the service's own
// shape, {error: {code, message}}, whose message the SDK turns into its "auth/…" codes.

import {createHash} from 'node:crypto';

import {asRecord, isRecord, type JsonRecord} from '../../../base/json';
import {Reply} from '../reply';
import type {FakeCloud, Route} from '../server';
import type {SignInUserRecord} from '../sign_in_users';

const ACCOUNTS = '/identitytoolkit.googleapis.com/v1/accounts';
export const SIGN_IN_PATHS = {
  signUp: `${ACCOUNTS}:signUp`,
  signInWithPassword: `${ACCOUNTS}:signInWithPassword`,
  signInWithIdp: `${ACCOUNTS}:signInWithIdp`,
  lookup: `${ACCOUNTS}:lookup`,
  update: `${ACCOUNTS}:update`,
  delete: `${ACCOUNTS}:delete`,
  token: '/securetoken.googleapis.com/v1/token',
};

/** The service's refusal: 400 and its message code ("EMAIL_EXISTS", "WEAK_PASSWORD : …"). */
function refuse(message: string, status = 400): Reply {
  return new Reply(status, {error: {code: status, message, errors: [{message, domain: 'global', reason: 'invalid'}]}});
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

function claimsOf(token: string): JsonRecord {
  const payload = token.split('.')[1] ?? '';
  try {
    return asRecord(JSON.parse(Buffer.from(payload, 'base64url').toString('utf8')));
  } catch {
    return {};
  }
}

function userInfo(user: SignInUserRecord): JsonRecord {
  return {
    localId: user.uid,
    email: user.email ?? undefined,
    emailVerified: user.emailVerified,
    displayName: user.displayName ?? undefined,
    providerUserInfo: [
      ...(user.password !== null
        ? [{providerId: 'password', email: user.email, federatedId: user.email, rawId: user.email}]
        : []),
      ...user.identities.map((identity) => ({
        providerId: identity.providerId,
        email: identity.email ?? undefined,
        federatedId: identity.rawId,
        rawId: identity.rawId,
      })),
    ],
    passwordUpdatedAt: user.password !== null ? user.createdAt : undefined,
    disabled: user.disabled,
    createdAt: String(user.createdAt),
    lastLoginAt: String(user.lastLoginAt),
  };
}

/** The caller's user, from the ID token in the body; a refusal when it names nobody. */
function caller(cloud: FakeCloud, body: unknown): SignInUserRecord | Reply {
  const uid = cloud.signIn.uidOf(text(asRecord(body).idToken));
  const user = uid === undefined ? undefined : cloud.signIn.byUid(uid);
  return user ?? refuse('INVALID_ID_TOKEN');
}

function withKey(handle: Route['handle']): Route['handle'] {
  return (request, cloud) =>
    request.query.get('key') ? handle(request, cloud) : refuse('API key not valid. Please pass a valid API key.');
}

/** Signs in with a Google or Apple ID token given as the SDK's "postBody". */
function signInWithIdp(cloud: FakeCloud, body: JsonRecord): unknown {
  const post = new URLSearchParams(text(body.postBody));
  const providerId = post.get('providerId') ?? '';
  const idToken = post.get('id_token') ?? '';
  const claims = claimsOf(idToken);
  const rawId = text(claims.sub);
  if (!['google.com', 'apple.com'].includes(providerId) || rawId === '') {
    return refuse('INVALID_IDP_RESPONSE : The supplied auth credential is malformed or has expired.');
  }
  if (providerId === 'apple.com') {
    // The token carries the hash of the nonce; the raw nonce comes with the credential.
    const hashed = createHash('sha256')
      .update(post.get('nonce') ?? '')
      .digest('hex');
    if (claims.nonce !== hashed) return refuse('MISSING_OR_INVALID_NONCE : Nonce is missing in the request.');
  }
  const email = typeof claims.email === 'string' ? claims.email : null;
  const identity = {providerId, rawId, email};
  const linking = text(body.idToken) !== '' ? caller(cloud, body) : null;
  if (linking instanceof Reply) return linking;
  let user = cloud.signIn.byIdentity(providerId, rawId);
  let isNewUser = false;
  if (linking) {
    if (user && user.uid !== linking.uid) return refuse('FEDERATED_USER_ID_ALREADY_LINKED');
    if (!user) linking.identities.push(identity);
    user = linking;
  } else if (!user) {
    const existing = email ? cloud.signIn.byEmail(email) : undefined;
    if (existing) {
      // One account per address: the person must sign in the way they did first, then link.
      return {
        needConfirmation: true,
        email,
        providerId,
        federatedId: rawId,
        oauthIdToken: idToken,
        kind: 'identitytoolkit#VerifyAssertionResponse',
      };
    }
    user = cloud.signIn.create({email, emailVerified: true, identities: [identity]});
    isNewUser = true;
  }
  const tokens = cloud.signIn.issue(user.uid, providerId);
  return {
    kind: 'identitytoolkit#VerifyAssertionResponse',
    federatedId: rawId,
    providerId,
    email: email ?? undefined,
    emailVerified: true,
    localId: user.uid,
    oauthIdToken: idToken,
    rawUserInfo: JSON.stringify(claims),
    isNewUser,
    ...tokens,
  };
}

export const routes: Route[] = [
  {
    method: 'POST',
    path: SIGN_IN_PATHS.signUp,
    public: true,
    handle: withKey(({body}, cloud) => {
      const {email, password} = asRecord(body);
      if (typeof email !== 'string' || !/^[^@\s]+@[^@\s]+$/.test(email)) return refuse('INVALID_EMAIL');
      if (typeof password !== 'string' || password === '') return refuse('MISSING_PASSWORD');
      if (password.length < 6) return refuse('WEAK_PASSWORD : Password should be at least 6 characters');
      if (cloud.signIn.byEmail(email)) return refuse('EMAIL_EXISTS');
      const user = cloud.signIn.create({email: email.toLowerCase(), password});
      return {
        kind: 'identitytoolkit#SignupNewUserResponse',
        localId: user.uid,
        email: user.email,
        ...cloud.signIn.issue(user.uid),
      };
    }),
  },
  {
    method: 'POST',
    path: SIGN_IN_PATHS.signInWithPassword,
    public: true,
    handle: withKey(({body}, cloud) => {
      const {email, password} = asRecord(body);
      const user = typeof email === 'string' ? cloud.signIn.byEmail(email) : undefined;
      // The service no longer tells a wrong password from an unknown address.
      if (!user || user.password === null || user.password !== password) return refuse('INVALID_LOGIN_CREDENTIALS');
      if (user.disabled) return refuse('USER_DISABLED');
      return {
        kind: 'identitytoolkit#VerifyPasswordResponse',
        localId: user.uid,
        email: user.email,
        displayName: user.displayName ?? '',
        registered: true,
        ...cloud.signIn.issue(user.uid),
      };
    }),
  },
  {
    method: 'POST',
    path: SIGN_IN_PATHS.signInWithIdp,
    public: true,
    handle: withKey(({body}, cloud) => signInWithIdp(cloud, asRecord(body))),
  },
  {
    method: 'POST',
    path: SIGN_IN_PATHS.lookup,
    public: true,
    handle: withKey(({body}, cloud) => {
      const user = caller(cloud, body);
      if (user instanceof Reply) return user;
      return {kind: 'identitytoolkit#GetAccountInfoResponse', users: [userInfo(user)]};
    }),
  },
  {
    // A new password for the caller (the SDK has proved the current one first); fresh tokens.
    method: 'POST',
    path: SIGN_IN_PATHS.update,
    public: true,
    handle: withKey(({body}, cloud) => {
      const user = caller(cloud, body);
      if (user instanceof Reply) return user;
      const {password} = asRecord(body);
      if (typeof password !== 'string') return refuse('INVALID_REQUEST');
      if (password.length < 6) return refuse('WEAK_PASSWORD : Password should be at least 6 characters');
      user.password = password;
      return {
        kind: 'identitytoolkit#SetAccountInfoResponse',
        localId: user.uid,
        email: user.email ?? undefined,
        providerUserInfo: userInfo(user).providerUserInfo,
        emailVerified: user.emailVerified,
        ...cloud.signIn.issue(user.uid),
      };
    }),
  },
  {
    method: 'POST',
    path: SIGN_IN_PATHS.delete,
    public: true,
    handle: withKey(({body}, cloud) => {
      const user = caller(cloud, body);
      if (user instanceof Reply) return user;
      cloud.signIn.delete(user.uid);
      return {kind: 'identitytoolkit#DeleteAccountResponse'};
    }),
  },
  {
    method: 'POST',
    path: SIGN_IN_PATHS.token,
    public: true,
    handle: withKey(({body}, cloud) => {
      const form = isRecord(body) ? body : {};
      if (form.grant_type !== 'refresh_token') return refuse('INVALID_GRANT_TYPE');
      const fresh = cloud.signIn.refresh(text(form.refresh_token));
      if (!fresh) return refuse('INVALID_REFRESH_TOKEN');
      return {
        access_token: fresh.idToken,
        expires_in: fresh.expiresIn,
        token_type: 'Bearer',
        refresh_token: fresh.refreshToken,
        id_token: fresh.idToken,
        user_id: fresh.uid,
        project_id: '100000000001',
      };
    }),
  },
];
