// The Settings screen's sentences that more than one tab uses or that follow a rule.

import {CAPABILITY_PHRASES} from '../vessel/role_limits';
import {type Capability, deniedCapabilities, ROLE_LABELS, type Role} from '../vessel/roles';

/** "They won’t be able to …" for the capabilities a role lacks that have a phrase; empty for none. */
export function roleLimits(denied: readonly Capability[]): string {
  const phrases = denied.flatMap((capability) => CAPABILITY_PHRASES[capability] ?? []);
  return phrases.length === 0 ? '' : `They won’t be able to ${phrases.join(', ')}.`;
}

/**
 * The explanation under a role chosen for an invitation. A co-owner lacks only the transfer of
 * the vessel, which its description already says, so it gets none.
 */
export function roleLimitsFor(role: Role): string {
  return role === 'coowner' ? '' : roleLimits(deniedCapabilities({role, isOwner: false}));
}

/** The message to send an invited crew member. */
export function invitationMessage(vessel: string, roleLabel: string, email: string): string {
  return (
    `You've been invited to "${vessel}" on Saltwhistler as "${roleLabel}". ` +
    `To accept: 1) Install Saltwhistler, 2) Sign in with ${email}, 3) open Account → Invitations & Shared Boats and accept the pending invitation.`
  );
}

/** Revoking takes a member off the vessel at once, so it is asked first. */
export const revokeQuestion = (vessel: string, email: string) =>
  `Revoke ${email || 'this member'}’s access to "${vessel}"? They stop seeing the vessel and its alarms at once, and would need a new invitation to come back.`;

export const transferQuestion = (vessel: string, email: string) =>
  `Transfer ownership of "${vessel}" to ${email}? They become the owner; you stay a ${ROLE_LABELS.coowner} until removed.`;

export const UNNAMED_VESSEL = 'Unnamed Vessel';

/** Under a cleared name field: nothing is stored until a name is typed. */
export const NAME_NEEDED = 'Enter a name — the vessel keeps its last one until you do.';
export const NAME_SAVING =
  'Saving the new name to the cloud — your other devices and your crew see it once it is there.';
export const NAME_SAVED = '✓ The new name is saved in the cloud.';
