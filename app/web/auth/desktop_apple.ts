// Apple sign-in in the desktop app. Apple posts its answer to the cloud, which sends the browser on
// to the loopback port named at the start of the state, with the ID token, an error and the state in
// the query. Apple's token carries the hash of a nonce; the raw nonce goes with the credential, so
// the service can tell that the token was issued for this attempt.

import {awaitRedirect, desktopRedirectRoad, REDIRECT_PORT, type RedirectRoad, redirectParam} from './loopback_redirect';
import {randomHex, sha256Hex} from './oauth_random';
import {type Reauthenticated, SignInError, type SignInOutcome, type SignInService} from './sign_in_service';
import {
  APPLE_CANCELLED,
  APPLE_NO_TOKEN,
  APPLE_REDIRECT_PAGE,
  APPLE_TIMED_OUT,
  appleRefused,
  NOT_THIS_SIGN_IN,
} from './texts';

export const APPLE_AUTHORIZATION = 'https://appleid.apple.com/auth/authorize';
export const APPLE_CALLBACK_PATH = '/api/auth/apple/callback';
export const APPLE_LIMIT_MS = 180000;
const PRIVATE_RELAY = /@privaterelay\.appleid\.com$/i;

/** An address in Apple's private-relay domain: the person hid their real one. */
export const isPrivateRelayEmail = (email: string | null | undefined): boolean => PRIVATE_RELAY.test(email ?? '');

export interface AppleSettings {
  /** The Apple service identifier. */
  serviceId: string;
  /** The cloud API base, whose callback passes Apple's answer on to the loopback port. */
  apiBase: string;
}

export function appleAuthorizationUrl(settings: AppleSettings, state: string, hashedNonce: string): string {
  const redirect = encodeURIComponent(`${settings.apiBase}${APPLE_CALLBACK_PATH}`);
  return (
    `${APPLE_AUTHORIZATION}?client_id=${encodeURIComponent(settings.serviceId)}&redirect_uri=${redirect}` +
    `&response_type=code%20id_token&response_mode=form_post&scope=name%20email` +
    `&state=${encodeURIComponent(state)}&nonce=${hashedNonce}`
  );
}

/** The ID token of a redirect that belongs to the attempt with `state`; throws the sentence otherwise. */
export function appleTokenOf(url: string, state: string): string {
  if (redirectParam(url, 'state') !== state) throw new SignInError('auth/redirect-mismatch', NOT_THIS_SIGN_IN);
  const error = redirectParam(url, 'error');
  if (error === 'user_cancelled_authorize') throw new SignInError('auth/user-cancelled', APPLE_CANCELLED);
  if (error) throw new SignInError('auth/redirect-error', appleRefused(error));
  const idToken = redirectParam(url, 'id_token');
  if (!idToken) throw new SignInError('auth/missing-token', APPLE_NO_TOKEN);
  return idToken;
}

export interface AppleSignIn extends SignInOutcome {
  /** The person chose Apple's hidden address: invitations to the real one will not find them. */
  hiddenEmail: boolean;
}

/** Apple's answer to one attempt through the browser: its ID token and the raw nonce behind its hash. */
async function appleDesktopToken(
  settings: AppleSettings,
  road: RedirectRoad,
  timeoutMs: number,
): Promise<{idToken: string; rawNonce: string}> {
  const rawNonce = randomHex(32);
  const hashedNonce = await sha256Hex(rawNonce);
  // The listener takes the redirect port or none, so the state can name it before it listens.
  const state = `${REDIRECT_PORT}.${randomHex(16)}`;
  const url = await awaitRedirect(road, {
    response: APPLE_REDIRECT_PAGE,
    state,
    authorizationUrl: () => appleAuthorizationUrl(settings, state, hashedNonce),
    belongs: (redirected) => redirectParam(redirected, 'state') === state,
    timeoutMs,
    timedOut: APPLE_TIMED_OUT,
  });
  return {idToken: appleTokenOf(url, state), rawNonce};
}

export async function appleDesktopSignIn(
  signIn: SignInService,
  settings: AppleSettings,
  road: RedirectRoad = desktopRedirectRoad,
  timeoutMs: number = APPLE_LIMIT_MS,
): Promise<AppleSignIn> {
  const {idToken, rawNonce} = await appleDesktopToken(settings, road, timeoutMs);
  const outcome = await signIn.signInWithIdToken('apple', idToken, rawNonce);
  return {...outcome, hiddenEmail: isPrivateRelayEmail(outcome.user.email)};
}

/**
 * Apple proves the signed-in user again through the browser (before the account is deleted). It is
 * a re-authentication, never a sign-in: an Apple Account other than the signed-in one is refused
 * rather than swapped in for it.
 */
export async function appleDesktopReauthenticate(
  signIn: SignInService,
  settings: AppleSettings,
  road: RedirectRoad = desktopRedirectRoad,
  timeoutMs: number = APPLE_LIMIT_MS,
): Promise<Reauthenticated> {
  const {idToken, rawNonce} = await appleDesktopToken(settings, road, timeoutMs);
  return signIn.reauthenticateWithIdToken('apple', idToken, rawNonce);
}
