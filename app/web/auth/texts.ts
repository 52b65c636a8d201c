// The sign-in's own sentences, word for word: the screens show them and the tests assert them.

import {type FederatedProvider, PROVIDER_NAMES} from './sign_in_service';

export const SIGN_IN_NOT_CONFIGURED = 'Sign-in is not set up in this build of Saltwhistler.';

// The start.
export const STILL_SIGNING_IN =
  "Still trying to sign you in. This usually clears on its own — if it doesn't, try again.";
export const TRY_AGAIN = 'Try again';

// The e-mail and password screen.
export const LOGIN_TITLE = 'Saltwhistler Login';
export const SIGN_UP_TITLE = 'Create Account';
export const SIGN_IN_BUTTON = 'Sign In';
export const SIGN_UP_BUTTON = 'Sign Up';
export const PROCESSING = 'Processing...';
export const TO_SIGN_UP = 'Need an account? Sign Up';
export const TO_SIGN_IN = 'Already have an account? Sign In';
export const FORGOT_PASSWORD = 'Forgot password?';
export const SEND_RESET_LINK = 'Send reset link';
export const TERMS_REQUIRED = 'Please accept the Terms and Privacy Policy to create an account.';
/** What the sign-in form says before sending an address or password that cannot work. */
export const SIGN_IN_NEEDS_PASSWORD = 'Enter your password.';
export const SIGN_UP_SHORT_PASSWORD = 'Choose a password of at least 6 characters.';
export const NO_ACCOUNT = 'No account found for that email. Click "Need an account? Sign Up" to create one.';
/** A wrong password and an unknown address look the same to the service: say neither. */
export const CREDENTIALS_DID_NOT_MATCH = "That email and password didn't work together — check both and try again.";
export const AUTHENTICATION_FAILED = 'Authentication failed';
export const EMAIL_IN_USE = 'An account already exists for that email. Switch to Sign In.';
export const CODE_NOT_SENT = 'We could not send your code automatically.';
export const CONTINUE_WITH: Record<FederatedProvider, string> = {
  google: 'Continue with Google',
  apple: 'Continue with Apple',
};

// The e-mail confirmation gate.
export const CONFIRM_TITLE = 'Confirm your email';
export const CONFIRM_BUTTON = 'Confirm';
export const SEND_CODE = 'Send code';
export const SEND_NEW_CODE = 'Send a new code';
export const SIGN_OUT = 'Sign out';
export const codeSentTo = (sentTo: string) => `We sent a code to ${sentTo}.`;
export const EMAIL_CODE_ERRORS: Record<string, string> = {
  mismatch: "That code doesn't match — check it and try again.",
  expired: 'That code has expired. Send a new one.',
  too_many_attempts: 'Too many wrong attempts on that code. Send a new one.',
  no_code: 'Send a code first.',
};

// The desktop roads of Google and Apple.
export const GOOGLE_REDIRECT_PAGE = 'Authentication successful! You can close this tab and return to the app.';
export const APPLE_REDIRECT_PAGE = 'Signed in with Apple. You can close this tab and return to the app.';
export const googleReturnedError = (error: string) => `Google returned an error: ${error}`;
export const noGoogleToken = (url: string) => `Failed to extract Google login token. URL was: ${url.slice(0, 50)}...`;
export const GOOGLE_TIMED_OUT = 'Google sign-in timed out. Please try again.';
export const APPLE_TIMED_OUT = 'Apple sign-in timed out. Please try again.';
/** A redirect of another attempt, or a token that does not carry this attempt's nonce. */
export const NOT_THIS_SIGN_IN = 'This sign-in did not match the one that was started. Please try again.';
export const APPLE_CANCELLED = 'Apple sign-in was cancelled.';
export const appleRefused = (error: string) => `Apple refused the sign-in (${error}).`;
export const APPLE_NO_TOKEN = 'Apple returned no identity token.';
export const APPLE_HIDDEN_EMAIL =
  "You signed in with a hidden email address, so invitations sent to your real one won't reach this account. Two things work: open the link in the invitation email, or add an address friends can find you by in Account details.";

// The new federated account check.
export const NEW_ACCOUNT_TITLE = 'Create a new account?';
export const newAccountQuestion = (email: string | null) =>
  email
    ? `No Saltwhistler account exists for ${email}. Create one?`
    : 'No Saltwhistler account exists for that sign-in. Create one?';
export const newAccountNote = (provider: FederatedProvider | null) =>
  `If you already have an account, this is probably the wrong ${provider === 'apple' ? 'Apple Account' : 'Google account'} — cancel and switch.`;
export const CREATE_ACCOUNT = 'Create account';
export const CANCEL = 'Cancel';
export function noAccountCreated(provider: FederatedProvider | null): string {
  const check =
    provider === 'google'
      ? ' Check which Google account you are signed into and try again.'
      : provider === 'apple'
        ? ' Check which Apple Account you are signed into and try again.'
        : ' Check which account you signed in with and try again.';
  return `No account was created.${check}`;
}

// Account linking.
export const linkTitle = (provider: FederatedProvider) => `Finish connecting ${PROVIDER_NAMES[provider]} sign-in`;
export const linkExplanation = (provider: FederatedProvider, email: string | null) =>
  `You already have a Saltwhistler account${email ? ` for ${email}` : ''}. Sign in below the way you did originally — with Google, or with your email and password — and we will add ${PROVIDER_NAMES[provider]} sign-in to that same account. After that either one gets you in.`;
export const NOT_NOW = 'Not now';
export const linkedOtherAccount = (provider: FederatedProvider, email: string) =>
  `You are signed in, but this is not the account the ${PROVIDER_NAMES[provider]} sign-in was for (${email}), so nothing was connected.`;
export const linkCredentialInUse = (provider: FederatedProvider) =>
  `You are signed in. That ${PROVIDER_NAMES[provider]} account is already connected to a different Saltwhistler account, so it was not connected to this one.`;
const retryLink = (provider: FederatedProvider) =>
  `Click Continue with ${PROVIDER_NAMES[provider]} again next time you sign in to retry.`;
export const linkExpired = (provider: FederatedProvider) =>
  `You are signed in, but the ${PROVIDER_NAMES[provider]} sign-in expired before it could be connected. ${retryLink(provider)}`;
export const linkFailed = (provider: FederatedProvider) =>
  `You are signed in, but ${PROVIDER_NAMES[provider]} sign-in could not be connected. ${retryLink(provider)}`;

// Federated refusals.
export function accountExistsElsewhere(provider: FederatedProvider, email: string | null): string {
  const other = provider === 'google' ? PROVIDER_NAMES.apple : PROVIDER_NAMES.google;
  const text = `You already have a Saltwhistler account${email ? ` for ${email}` : ''}. Sign in the way you did originally — with ${other}, or with your email and password.`;
  return provider === 'apple'
    ? `${text} If you meant to create a separate account, sign in with Apple again and choose "Hide My Email".`
    : text;
}
export const credentialLinkedElsewhere = (provider: FederatedProvider) =>
  `That ${PROVIDER_NAMES[provider]} account is already linked to a different Saltwhistler account. Sign out and sign back in with that one.`;
export const providerUnreachable = (provider: FederatedProvider) =>
  `Could not reach ${PROVIDER_NAMES[provider]} — check your connection and try again.`;
export const providerNotEnabled = (provider: FederatedProvider) =>
  `${PROVIDER_NAMES[provider]} sign-in is not enabled for this app right now. Please use another method.`;
export const providerFailed = (provider: FederatedProvider) => `${PROVIDER_NAMES[provider]} authentication failed`;

// Password reset.
export const RESET_NEEDS_ADDRESS = 'Enter the email address you sign in with.';
export const RESET_DEMO_REFUSED =
  'That is the shared demo login. Its password is published in the app, so it cannot be reset.';
export const RESET_TOO_MANY = 'Too many attempts — please wait a few minutes and try again.';
export const RESET_INVALID_ADDRESS = 'That does not look like an email address.';
export const RESET_NO_CONNECTION = 'No connection. Check your network and try again.';
export const RESET_NOT_SENT = 'Could not send the email. Please try again.';
export const RESET_SENT =
  'If that address has a Saltwhistler account, a reset link is on its way — it expires in an hour, so check your spam folder if you do not see it. If you normally sign in with Google, the link still works: it sets a password for you, and "Continue with Google" keeps working too.';

// E-mail action links.
export const ACTION_CODE_ERRORS: Record<string, string> = {
  'expired-action-code': 'This link has expired. Request a new one and try again.',
  'invalid-action-code':
    'This link is no longer valid — it may have already been used. If you still need to change your password, request a new link.',
  'user-disabled': 'This account has been disabled. Contact support.',
  'user-not-found': 'That account no longer exists.',
  'weak-password': 'Password is too weak.',
};
export const ACTION_LINK_FAILED = 'Something went wrong with this link. Request a new one and try again.';
export const PASSWORDS_DIFFER = 'Passwords do not match.';
export const PASSWORD_TOO_SHORT = 'Use at least 6 characters for the new password.';
export const NEW_PASSWORD_TITLE = 'Choose a new password';
export const SAVE_PASSWORD = 'Save password';
export const PASSWORD_CHANGED = 'Your password has been changed. You can sign in with it now.';
export const ACTION_APPLIED: Record<string, string> = {
  verifyEmail: 'Your email address is confirmed.',
  recoverEmail: 'Your sign-in email address has been restored.',
  verifyAndChangeEmail: 'Your new email address is confirmed.',
};
export const OPEN_APP = 'Open Saltwhistler';
