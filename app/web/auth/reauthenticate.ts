// Proving again who is signed in before a sensitive change, by the account's first provider, and
// taking a fresh ID token afterwards.

import {SignInError, type SignInService} from './sign_in_service';
import {ENTER_PASSWORD, SIGN_IN_AGAIN, SIGN_OUT_AND_BACK} from './texts';

export async function reauthenticate(signIn: SignInService, password?: string): Promise<void> {
  const user = signIn.currentUser();
  if (!user) throw new SignInError('auth/no-current-user', SIGN_IN_AGAIN);
  switch (user.providerIds[0]) {
    case 'google.com':
      await signIn.reauthenticateWithPopup('google');
      break;
    case 'apple.com':
      await signIn.reauthenticateWithPopup('apple');
      break;
    case 'password':
      if (!password) throw new SignInError('auth/missing-password', ENTER_PASSWORD);
      await signIn.reauthenticateWithPassword(password);
      break;
    default:
      throw new SignInError('auth/unsupported-provider', SIGN_OUT_AND_BACK);
  }
  await signIn.idToken(true);
}
