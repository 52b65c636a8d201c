// Sign-out. The session sees nobody signed in, wipes this account's data from the device and
// reloads the page.

import type {SignInService} from '../../auth/sign_in_service';

export async function signOutOfAccount(signIn: SignInService): Promise<void> {
  // Phone shells first withdraw their push registration; the desktop app has none.
  try {
    await signIn.signOut();
  } catch (reason) {
    console.warn('Sign-out failed:', reason);
  }
}
