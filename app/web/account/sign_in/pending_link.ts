// A Google or Apple sign-in refused because the account already exists with another sign-in: its
// credential is kept for this page, and after the next successful sign-in to that same account it
// is added to it, so that either sign-in gets the person in from then on.

import {linkErrorText} from '../../auth/sign_in_errors';
import type {PendingCredential, SignInService, SignInUser} from '../../auth/sign_in_service';
import {linkedOtherAccount} from '../../auth/texts';

export interface PendingLink {
  credential: PendingCredential;
  /** The address the credential is for, when known. */
  email: string | null;
}

let pending: PendingLink | null = null;
const listeners = new Set<() => void>();

function changed(): void {
  for (const listener of [...listeners]) listener();
}

export function keepPendingLink(link: PendingLink): void {
  pending = link;
  changed();
}

export function clearPendingLink(): void {
  if (pending === null) return;
  pending = null;
  changed();
}

export const pendingLink = (): PendingLink | null => pending;

export function subscribePendingLink(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/**
 * After a successful sign-in: links the kept credential to the account when it is the one the
 * credential was for. Answers the sentence to show the signed-in person, or null.
 */
export async function finishPendingLink(signIn: SignInService, user: SignInUser): Promise<string | null> {
  const link = pending;
  if (!link) return null;
  clearPendingLink();
  const provider = link.credential.provider;
  if (link.email !== null && user.email?.toLowerCase() !== link.email.toLowerCase()) {
    return linkedOtherAccount(provider, link.email);
  }
  try {
    await signIn.link(link.credential);
    return null;
  } catch (reason) {
    return linkErrorText(provider, reason);
  }
}
