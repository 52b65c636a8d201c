// Google sign-in in the desktop app: Google's page in the system browser, the ID token back
// through the loopback redirect. Each attempt sends its own state and nonce: anything on the
// machine can reach the loopback port, so a redirect without the state is ignored, and one with
// the state but a token for another nonce is refused before the token is used.

import {awaitRedirect, desktopRedirectRoad, type RedirectRoad, redirectParam} from './loopback_redirect';
import {randomHex, tokenClaims} from './oauth_random';
import {SignInError, type SignInOutcome, type SignInService} from './sign_in_service';
import {GOOGLE_REDIRECT_PAGE, GOOGLE_TIMED_OUT, googleReturnedError, NOT_THIS_SIGN_IN, noGoogleToken} from './texts';

export const GOOGLE_AUTHORIZATION = 'https://accounts.google.com/o/oauth2/v2/auth';
export const REDIRECT_LIMIT_MS = 180000;

export interface GoogleAttempt {
  state: string;
  nonce: string;
}

export function googleAuthorizationUrl(clientId: string, port: number, attempt: GoogleAttempt): string {
  const redirect = encodeURIComponent(`http://127.0.0.1:${port}/`);
  return (
    `${GOOGLE_AUTHORIZATION}?client_id=${encodeURIComponent(clientId)}&redirect_uri=${redirect}` +
    `&response_type=id_token&scope=email%20profile%20openid&nonce=${attempt.nonce}&state=${attempt.state}`
  );
}

/** Whether a redirect carries this attempt's state: Google sends it back with a token and with an error. */
export const isGoogleRedirectOf = (url: string, attempt: GoogleAttempt): boolean =>
  redirectParam(url, 'state') === attempt.state;

/** The ID token of a redirect that belongs to this attempt; throws the sentence otherwise. */
export function googleTokenOf(url: string, attempt: GoogleAttempt): string {
  // The state first: a stranger's redirect has no say, not even its error.
  if (!isGoogleRedirectOf(url, attempt)) throw new SignInError('auth/redirect-mismatch', NOT_THIS_SIGN_IN);
  const error = redirectParam(url, 'error');
  if (error) throw new SignInError('auth/redirect-error', googleReturnedError(error));
  const idToken = redirectParam(url, 'id_token');
  if (!idToken) throw new SignInError('auth/missing-token', noGoogleToken(url));
  if (tokenClaims(idToken).nonce !== attempt.nonce) throw new SignInError('auth/redirect-mismatch', NOT_THIS_SIGN_IN);
  return idToken;
}

async function googleDesktopToken(clientId: string, road: RedirectRoad, timeoutMs: number): Promise<string> {
  const attempt: GoogleAttempt = {state: randomHex(16), nonce: randomHex(32)};
  const url = await awaitRedirect(road, {
    response: GOOGLE_REDIRECT_PAGE,
    state: attempt.state,
    authorizationUrl: (port) => googleAuthorizationUrl(clientId, port, attempt),
    belongs: (redirected) => isGoogleRedirectOf(redirected, attempt),
    timeoutMs,
    timedOut: GOOGLE_TIMED_OUT,
  });
  return googleTokenOf(url, attempt);
}

export async function googleDesktopSignIn(
  signIn: SignInService,
  clientId: string,
  road: RedirectRoad = desktopRedirectRoad,
  timeoutMs: number = REDIRECT_LIMIT_MS,
): Promise<SignInOutcome> {
  return signIn.signInWithIdToken('google', await googleDesktopToken(clientId, road, timeoutMs));
}

/** Google proves the signed-in user again through the browser; another Google account is refused. */
export async function googleDesktopReauthenticate(
  signIn: SignInService,
  clientId: string,
  road: RedirectRoad = desktopRedirectRoad,
  timeoutMs: number = REDIRECT_LIMIT_MS,
): Promise<void> {
  await signIn.reauthenticateWithIdToken('google', await googleDesktopToken(clientId, road, timeoutMs));
}
