// The crew calls: inviting, answering and cancelling invitations, removing a member, leaving,
// handing the vessel to another member, and the owner record. After a change of the crew the
// cloud is asked to send the vessel's hub its new member keys and the crew chat follows; those
// and the sharing notices never fail the operation.

import {isEmailAddress} from '../base/email_address';
import {emitSettingsUpdated} from '../base/events';
import {isRecord} from '../base/json';
import {memberToken} from '../cloud/cloud_call';
import {cloudRead} from '../cloud/cloud_read';
import {
  CLIENT_CODES,
  type CloudCallOptions,
  CloudWriteError,
  cloudWrite,
  MALFORMED_BODY_MESSAGE,
  NO_AUTH_MESSAGE,
} from '../cloud/cloud_write';
import {cloudSession} from '../cloud/session';
import {vehiclePath} from './config_transaction';
import {refreshHubKeys} from './hub_keys';
import {type Invitation, readInvitation} from './invitations';
import type {Role} from './roles';
import {CANNOT_INVITE_YOURSELF, ENTER_VALID_EMAIL, MUST_BE_LOGGED_IN} from './texts';
import {DELETED_VEHICLES_KEY, removeFromIdList} from './vessel_keys';
import {inBackground, vesselServices} from './vessel_services';

/** The signed-in user's token, or null when nobody is signed in. */
async function tokenOf(options: CloudCallOptions): Promise<string | null> {
  return (await memberToken(options)) || null;
}

/** The options with the token fixed, or null when nobody is signed in. */
async function signedIn(options: CloudCallOptions): Promise<CloudCallOptions | null> {
  const token = await tokenOf(options);
  return token ? {...options, getIdToken: async () => token} : null;
}

async function mustBeSignedIn(options: CloudCallOptions): Promise<CloudCallOptions> {
  const fixed = await signedIn(options);
  if (!fixed) throw new Error(MUST_BE_LOGGED_IN);
  return fixed;
}

const invitePath = (id: string) => `/api/invites/${encodeURIComponent(id)}`;

export type SharingEvent = 'created' | 'accepted' | 'declined';

/** Tells the cloud to notify the people of an invitation; a failure is only logged. */
export async function notifySharing(inviteId: string, event: SharingEvent, options: CloudCallOptions = {}) {
  try {
    await cloudWrite('/api/sharing/notify', {inviteId, event}, {}, options);
  } catch (reason) {
    const status = reason instanceof CloudWriteError ? reason.status : 0;
    console.warn(`sharing notify (${event}) failed: HTTP ${status}`);
  }
}

function afterCrewChange(vid: string, options: CloudCallOptions): void {
  void refreshHubKeys(vid, options);
  inBackground('crew chat sync', () => vesselServices().syncCrewChat(vid));
}

/** Makes sure the vessel has its owner record; a vessel the cloud does not know is left alone. */
export async function ensureOwner(vid: string, options: CloudCallOptions = {}): Promise<void> {
  const fixed = await signedIn(options);
  if (!fixed) return;
  try {
    await cloudWrite(`${vehiclePath(vid)}/members/ensure-owner`, {}, {}, fixed);
  } catch (reason) {
    if (reason instanceof CloudWriteError && reason.code === 'not_found') return;
    throw reason;
  }
}

export interface CreatedInvite {
  id: string;
  createdAt: number;
  expiresAt: number;
}

export interface InviteRequest {
  vid: string;
  vesselName: string;
  email: string;
  role: Role;
  /** The signed-in user's own address: nobody invites themselves. */
  myEmail: string | null;
}

/** Invites somebody aboard: the address checked, the owner record ensured, the invitation made. */
export async function inviteCrew(request: InviteRequest, options: CloudCallOptions = {}): Promise<CreatedInvite> {
  const fixed = await mustBeSignedIn(options);
  const address = request.email.trim().toLowerCase();
  if (!isEmailAddress(address)) throw new Error(ENTER_VALID_EMAIL);
  if (address === (request.myEmail ?? '').trim().toLowerCase()) throw new Error(CANNOT_INVITE_YOURSELF);
  await ensureOwner(request.vid, fixed);
  const answer = await cloudWrite(
    '/api/invites',
    {vehicleId: request.vid, vehicleName: request.vesselName, inviteeEmail: address, role: request.role},
    {},
    fixed,
  );
  const invite = isRecord(answer) && isRecord(answer.invite) ? answer.invite : null;
  if (
    !invite ||
    typeof invite.id !== 'string' ||
    typeof invite.createdAt !== 'number' ||
    typeof invite.expiresAt !== 'number'
  ) {
    throw new CloudWriteError(CLIENT_CODES.malformedBody, 200, '/api/invites', MALFORMED_BODY_MESSAGE);
  }
  void notifySharing(invite.id, 'created', fixed);
  return {id: invite.id, createdAt: invite.createdAt, expiresAt: invite.expiresAt};
}

/** The signed-in user's invitations for a vessel. */
export async function listMyInvitations(
  vid: string,
  options: CloudCallOptions = {},
  uid: string | null = cloudSession().uid(),
): Promise<Invitation[]> {
  if (!uid) throw new CloudWriteError(CLIENT_CODES.noAuth, 0, '/api/read', NO_AUTH_MESSAGE);
  const found = await cloudRead.getDocs(
    {
      collection: 'invites',
      where: [
        {field: 'vehicleId', op: '==', value: vid},
        {field: 'invitedBy', op: '==', value: uid},
      ],
    },
    options,
  );
  return found.docs.map((doc) => readInvitation(doc.id, doc.data()));
}

/** Accepts an invitation aboard. */
/**
 * A vessel this device once left or deleted is marked so the cloud's list does not bring it back;
 * joining it again by invitation takes the mark away, so it comes back as the cloud lists it.
 */
function welcomeBack(vid: string): void {
  if (removeFromIdList(DELETED_VEHICLES_KEY, vid)) emitSettingsUpdated();
}

export async function acceptInvite(invite: Pick<Invitation, 'id' | 'vehicleId'>, options: CloudCallOptions = {}) {
  const fixed = await mustBeSignedIn(options);
  await cloudWrite(`${invitePath(invite.id)}/accept`, {}, {}, fixed);
  welcomeBack(invite.vehicleId);
  afterCrewChange(invite.vehicleId, fixed);
  void notifySharing(invite.id, 'accepted', fixed);
}

export interface OwnershipAccepted {
  vehicleId: string;
  sharedWithMarina: boolean;
  shareDeviceHealth: boolean;
}

/** Accepts a marina's transfer of the boat to the user, choosing what the marina keeps seeing. */
export async function acceptOwnershipTransfer(
  invite: Pick<Invitation, 'id' | 'vehicleId'>,
  choice: {shareWithMarina: boolean; shareDeviceHealth: boolean},
  options: CloudCallOptions = {},
): Promise<OwnershipAccepted> {
  const fixed = await mustBeSignedIn(options);
  const answer = await cloudWrite(
    `${invitePath(invite.id)}/accept`,
    {shareWithMarina: choice.shareWithMarina, shareDeviceHealth: choice.shareWithMarina && choice.shareDeviceHealth},
    {},
    fixed,
  );
  const record = isRecord(answer) ? answer : {};
  const vehicleId = typeof record.vehicleId === 'string' ? record.vehicleId : invite.vehicleId;
  welcomeBack(vehicleId);
  afterCrewChange(vehicleId, fixed);
  void notifySharing(invite.id, 'accepted', fixed);
  return {
    vehicleId,
    sharedWithMarina: record.sharedWithMarina === true,
    shareDeviceHealth: record.shareDeviceHealth === true,
  };
}

export async function declineInvite(id: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(`${invitePath(id)}/decline`, {}, {}, options);
  void notifySharing(id, 'declined', options);
}

export async function cancelInvite(id: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(`${invitePath(id)}/cancel`, {}, {}, options);
}

/** Takes a member off the vessel. */
export async function removeMember(vid: string, uid: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(`${vehiclePath(vid)}/members/${encodeURIComponent(uid)}`, undefined, {method: 'DELETE'}, options);
  afterCrewChange(vid, options);
}

/** Leaves the vessel; with nobody signed in there is nothing to leave. */
export async function leaveVessel(vid: string, options: CloudCallOptions = {}): Promise<void> {
  const fixed = await signedIn(options);
  if (!fixed) return;
  await cloudWrite(`${vehiclePath(vid)}/me`, undefined, {method: 'DELETE'}, fixed);
  afterCrewChange(vid, fixed);
}

/** Hands the vessel to another member, who becomes its owner. */
export async function transferOwnership(
  vid: string,
  newOwner: {uid: string; email: string},
  options: CloudCallOptions = {},
): Promise<void> {
  await cloudWrite(
    `${vehiclePath(vid)}/owner`,
    {newOwnerUid: newOwner.uid, newOwnerEmail: newOwner.email.trim().toLowerCase()},
    {},
    options,
  );
  void refreshHubKeys(vid, options);
}
