// The vessel model's own sentences, word for word.

import {ROLE_LABELS} from './roles';

export const VESSEL_NOT_FOUND = 'Vessel not found';
export const CANNOT_DELETE_LAST = 'Cannot delete the last vessel.';
export const MUST_BE_LOGGED_IN = 'Must be logged in';

export const KEPT_CHANGING_ON_ANOTHER_DEVICE =
  'Cloud sync failed: the vessel kept changing on another device. Your change will be tried again.';
export const cloudSyncFailed = (message: string) => `Cloud sync failed: ${message}`;
export const ACTIVE_VESSEL_CHANGED = 'The active vessel changed during sync.';
export const NOT_IN_CLOUD = 'This vessel is not in the cloud.';
export const REBASING = 'The vessel changed in the cloud; rebasing.';
export const KEPT_CHANGING_IN_CLOUD = 'The vessel kept changing in the cloud; this change was not saved yet.';

/** "unit", "notify endpoints": a key as a person reads it. */
export function keyLabel(key: string): string {
  return key.replace(/^(lt_|sh_)/, '').replaceAll('_', ' ');
}

/** The conflict banner's sentence for the keys the cloud's version kept. */
export function conflictMessage(keys: readonly string[]): string {
  const labels = [...new Set(keys)].map(keyLabel);
  return `Not saved: ${labels.join(', ')} changed on another device first, so that version was kept.`;
}

/** When vessels leave this device because the cloud lists them for the user no more. */
export function accessEnded(names: readonly string[]): string {
  const quoted = names.map((name) => `“${name}”`);
  const which = quoted.length === 1 ? `${quoted[0]} is` : `${quoted.slice(0, -1).join(', ')} and ${quoted.at(-1)} are`;
  return `${which} no longer shared with you: the owner or a ${ROLE_LABELS.coowner} ended your access, or the vessel was deleted.`;
}

export const DISMISS = 'Dismiss';

/** While the cloud cannot be reached: that it cannot, and what waits on this device to be sent. */
export function cloudUnreachable(waiting: number): string {
  if (waiting === 0)
    return 'The cloud can’t be reached — what you change is kept on this device and sent when it answers.';
  const changes = waiting === 1 ? '1 change waits' : `${waiting} changes wait`;
  return `The cloud can’t be reached — ${changes} on this device, to be sent when it answers.`;
}

// ---- crew and deletion ----

export const ENTER_VALID_EMAIL = 'Enter a valid email address';
export const CANNOT_INVITE_YOURSELF = "You can't invite yourself";
export const INVITE_LINK_FAILED = 'Could not open the invitation from your email link.';
export const FAILED_TO_ACCEPT = 'Failed to accept';

/** Where a member turns their own alerts on. */
export const TURN_ALERTS_ON_WHERE = 'Settings → Notifications';

/**
 * What joining a vessel in a role means for the member's alerts: only a co-owner starts with them
 * on; a member starts with none until they turn them on, and one who never receives them is told.
 */
export function joinedMessage(vessel: string, role: string): string {
  const joined = `You've joined ${vessel}.`;
  if (role === 'coowner') return joined;
  if (role === 'monitor_quiet') return `${joined} As “Monitor, no notifications” you never receive its alerts.`;
  return `${joined} You get no alerts from it until you turn them on in ${TURN_ALERTS_ON_WHERE}.`;
}
export const FAILED_TO_DECLINE = 'Failed to decline';
export const INVITATIONS_FAILED = "Couldn't load your invitations. If someone invited you, try again in a moment.";
export const ACCEPT = 'Accept';
export const YES = 'Yes';
export const NO = 'No';
export const OWNERSHIP_TRANSFER = 'Ownership transfer';
export const ownershipFrom = (marina: string, email: string) => `from ${marina} (${email})`;
export const OWNERSHIP_ACCEPT_TEXT =
  "When you accept, the boat becomes yours: you are its owner, and the marina's staff no longer have access to it.";
export const keepSharingWith = (marina: string) => `Keep sharing this boat's alarms with ${marina}?`;
export const CHOOSE_YES_OR_NO = 'Choose Yes or No to accept.';
export const shareDeviceHealthWith = (marina: string) => `Share device health with ${marina}`;
export const youNowOwn = (vessel: string) => `You now own ${vessel}.`;

export const DEMO_CANNOT_BE_DELETED =
  'The demo boat is shared with everyone and cannot be deleted. Use "Remove demo boat" to take it off your list.';
export const OWNER_CANNOT_LEAVE =
  "You own this vessel and other people are aboard, so you can't leave or delete it yet. Make one of them the owner first (Settings → Crew Sharing → Make owner), or revoke the crew and then delete it.";
export const deleteFromHubCopy = (host: string) =>
  `Deleting a vessel can't be done from the hub's copy of the app. Use the online app at ${host}.`;
export const SOMEONE_ELSE_ABOARD =
  "Someone else is aboard this vessel now, or it belongs to a marina, so it can't be deleted here.";
export const DELETION_INCOMPLETE =
  'The deletion did not finish. The vessel was kept so it can be finished — please try again.';
export const couldNotLeave = (message: string) => `could not remove you from this vessel: ${message}`;
export const couldNotDelete = (message: string) => `could not delete this vessel: ${message}`;
export const DRY_RUN_ANSWER = 'The server only described this deletion and deleted nothing. Nothing was removed.';

// ---- the demo vessel ----

export const DEMO_READ_ONLY = 'The demo vessel is read-only.';
export const DEMO_VESSEL_NAME = 'Demo Boat';
export const TRY_DEMO = '🎬 Try the live demo — no sign-up';
export const OPENING_DEMO = 'Opening demo…';
export const DEMO_UNAVAILABLE = 'The demo isn’t available right now. Please sign in or create an account.';
export const DEMO_FAILED = 'Could not open the demo. Please try again.';
export const LOAD_DEMO_BOAT = 'Load the demo boat';
export const LOAD_DEMO_NOTE =
  "Look around a boat with live data. In-app alerts work, but push, SMS and email won't, because nobody can join the demo boat. You can remove it later.";
