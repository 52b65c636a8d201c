// Deleting the whole account: which vessels block it, the order of the steps (Apple's
// confirmation before anything is deleted, the cloud's data, Apple's access, the sign-in user,
// this device's storage) and the sentence each outcome shows. The sign-in user is never deleted
// when the cloud's deletion failed.

import {appleDesktopReauthenticate} from '../auth/desktop_apple';
import type {SignInService} from '../auth/sign_in_service';
import {config} from '../base/config';
import {messageOf} from '../base/errors';
import {isRecord, type JsonRecord} from '../base/json';
import {cloudRead} from '../cloud/cloud_read';
import {type CloudCallOptions, CloudWriteError, cloudWrite} from '../cloud/cloud_write';
import {isDesktopShell} from '../platform/hosts';
import {DRY_RUN_CODE} from '../vessel/deletion';
import {DRY_RUN_ANSWER} from '../vessel/texts';
import {isDemoVessel} from '../vessel/vessel_keys';

export const DESTRUCTIVE_QUERY = 'dryRun=false';
export const APPLE_REVOKE_UNSUPPORTED = 'this app cannot open Apple sign-in on desktop';
export const APPLE_PROVIDER_ID = 'apple.com';

export const SHARED_OWNER_TEXT =
  "You own a vessel that other people are still aboard, so your account can't be deleted yet. Make one of them the owner (Settings → Crew Sharing → Make owner), or revoke the crew and delete the vessel, then delete your account.";
export const MULTIPLE_VEHICLES_TEXT =
  'You own multiple boats. Please transfer or delete all but one vessel in Settings → Vessel → Danger Zone before deleting your account.';
export const INCOMPLETE_TEXT =
  "Your data was only partly deleted, so your account was NOT removed — you're still signed in. Please try again; it continues from where it stopped.";
export const APPLE_CANCELLED_TEXT = 'Nothing was deleted — the Apple confirmation was cancelled.';
export const failedText = (code: string) =>
  `Couldn't delete your data, so your account was NOT removed — you're still signed in. Please retry. (${code})`;
export const needsRecentSignIn = (note: string) =>
  `Your data was deleted, but finishing account removal needs a recent sign-in. Please sign in again and retry. (${note})`;
export const appleNotDisconnected = (note: string, applePage: string) =>
  `Your account was deleted. We could not disconnect Apple automatically (${note}) — remove "Saltwhistler" yourself at ${applePage} under Sign in with Apple.`;

export interface VesselDoc {
  id: string;
  data: JsonRecord;
}

export interface VesselClasses {
  toDelete: {id: string; name: string}[];
  ownedShared: {id: string; name: string}[];
  toLeave: {id: string; name: string}[];
}

const nameOf = (doc: VesselDoc) =>
  typeof doc.data.lt_vessel_name === 'string' && doc.data.lt_vessel_name !== '' ? doc.data.lt_vessel_name : doc.id;
const isFacility = (data: JsonRecord) =>
  data.kind === 'facility' || (isRecord(data.config) && data.config.kind === 'facility');
const users = (data: JsonRecord) =>
  Array.isArray(data.allowedUsers) ? data.allowedUsers.filter((u): u is string => typeof u === 'string') : [];
const byId = (a: {id: string}, b: {id: string}) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** The user's vessels as the deletion sees them: solely owned, owned and shared, and the rest. */
export function classifyVessels(docs: readonly VesselDoc[], uid: string): VesselClasses {
  const classes: VesselClasses = {toDelete: [], ownedShared: [], toLeave: []};
  for (const doc of docs) {
    if (isDemoVessel(doc.id) || isFacility(doc.data)) continue;
    const allowed = users(doc.data);
    if (!allowed.includes(uid)) continue;
    const entry = {id: doc.id, name: nameOf(doc)};
    if (allowed.every((u) => u === uid)) classes.toDelete.push(entry);
    else if (doc.data.owner === uid) classes.ownedShared.push(entry);
    else classes.toLeave.push(entry);
  }
  classes.toDelete.sort(byId);
  classes.toLeave.sort(byId);
  classes.ownedShared.sort((a, b) => a.name.localeCompare(b.name));
  return classes;
}

/** The refusal of a shared vessel's owner, naming those vessels when they are known. */
export function sharedOwnerBlock(classes: VesselClasses | null): string {
  const names = classes?.ownedShared.map((v) => v.name) ?? [];
  return names.length > 0 ? `${SHARED_OWNER_TEXT} (${names.join(', ')})` : SHARED_OWNER_TEXT;
}

/** What stops the deletion before it starts; null when nothing does. */
export function deletionBlock(classes: VesselClasses): string | null {
  if (classes.ownedShared.length > 0) return sharedOwnerBlock(classes);
  if (classes.toDelete.length > 1) return MULTIPLE_VEHICLES_TEXT;
  return null;
}

/** The vessels whose `allowedUsers` name the user, read once. */
export async function listMyVehicleDocs(uid: string, options: CloudCallOptions = {}): Promise<VesselDoc[]> {
  const found = await cloudRead.getDocs(
    {collection: 'vehicles', where: [{field: 'allowedUsers', op: 'array-contains', value: uid}]},
    options,
  );
  return found.docs.map((d) => ({id: d.id, data: d.data() ?? {}}));
}

/** The account signed in with Apple among its providers. */
export const hasAppleProvider = (providerIds: readonly string[]) => providerIds.includes(APPLE_PROVIDER_ID);

/** Apple can be asked here only when the caller says so outright. */
export const canRevokeAppleHere = (supported: unknown) => supported === true;

/** Apple's sign-in opens in the desktop shell (through the system browser), on the phone shells and in a browser. */
export const appleSignInSupported = true;

/** Deletes the account's data in the cloud; an answer that only describes the deletion fails. */
export async function deleteAccountDataViaRoute(options: CloudCallOptions = {}): Promise<void> {
  const answer = await cloudWrite(`/api/me?${DESTRUCTIVE_QUERY}`, undefined, {method: 'DELETE'}, options);
  if (!isRecord(answer) || answer.dryRun !== false) {
    throw new CloudWriteError(DRY_RUN_CODE, 200, '/api/me', DRY_RUN_ANSWER);
  }
}

export interface DeletionSteps {
  hasAppleProvider: boolean;
  /** Whether this app can open Apple's sign-in to revoke its access. */
  canRevokeAppleHere: boolean;
  /** A fresh Apple sign-in; answers its access token. */
  appleSignIn: () => Promise<{accessToken?: string | null}>;
  deleteAccountData: () => Promise<void>;
  revokeApple: (accessToken: string) => Promise<void>;
  deleteUser: () => Promise<void>;
  clearStorage: () => void;
  signOut: () => Promise<void>;
}

/**
 * Apple's part of the deletion through the sign-in service: a fresh Apple sign-in of the user (the
 * desktop app's browser road, else the provider's window) whose access token is then revoked.
 * The desktop road's redirect carries no access token, so there the person is told to disconnect
 * Apple by hand.
 */
export function appleDeletionSteps(
  signIn: SignInService,
  apiBase: string,
): Pick<DeletionSteps, 'canRevokeAppleHere' | 'appleSignIn' | 'revokeApple'> {
  return {
    canRevokeAppleHere: canRevokeAppleHere(appleSignInSupported),
    appleSignIn: () =>
      isDesktopShell()
        ? appleDesktopReauthenticate(signIn, {serviceId: config.signIn.appleServiceId, apiBase})
        : signIn.reauthenticateWithPopup('apple'),
    revokeApple: (accessToken) => signIn.revokeAppleAccessToken(accessToken),
  };
}

/** The given steps with the cloud's data deleted through its route. */
export function routedAccountDeletionDeps(
  deps: Omit<DeletionSteps, 'deleteAccountData'>,
  options: CloudCallOptions = {},
): DeletionSteps {
  return {...deps, deleteAccountData: () => deleteAccountDataViaRoute(options)};
}

export type DeletionOutcome = {kind: 'reload'} | {kind: 'message'; text: string};

const codeOrMessage = (reason: unknown) => {
  if (isRecord(reason) && typeof reason.code === 'string' && reason.code !== '') return reason.code;
  return messageOf(reason) || 'unknown error';
};

const isCancel = (reason: unknown) => {
  const text = `${isRecord(reason) ? String(reason.code ?? '') : ''} ${messageOf(reason)}`.toLowerCase();
  return ['cancel', 'popup-closed', 'user-cancelled', '1001'].some((word) => text.includes(word));
};

/** Runs the deletion; answers a reload on full success, else the sentence to show. */
export async function runAccountDeletion(
  steps: DeletionSteps,
  blockedText: () => string,
  applePage: string,
): Promise<DeletionOutcome> {
  try {
    let appleNote: string | null = null;
    let accessToken: string | null = null;
    if (steps.hasAppleProvider) {
      if (!steps.canRevokeAppleHere) {
        appleNote = APPLE_REVOKE_UNSUPPORTED;
      } else {
        try {
          const result = await steps.appleSignIn();
          accessToken = result.accessToken || null;
          if (!accessToken) appleNote = 'Apple returned no token to disconnect with';
        } catch (reason) {
          if (isCancel(reason)) return {kind: 'message', text: APPLE_CANCELLED_TEXT};
          appleNote = codeOrMessage(reason);
        }
      }
    }
    try {
      await steps.deleteAccountData();
    } catch (reason) {
      const code = isRecord(reason) && typeof reason.code === 'string' ? reason.code : '';
      if (code === 'precondition_failed') return {kind: 'message', text: `Nothing was deleted. ${blockedText()}`};
      if (code === 'incomplete') return {kind: 'message', text: INCOMPLETE_TEXT};
      return {kind: 'message', text: failedText(code || 'unknown error')};
    }
    const notes: string[] = [];
    let revokeNote: string | null = null;
    if (accessToken) {
      try {
        await steps.revokeApple(accessToken);
      } catch (reason) {
        revokeNote = `apple revocation: ${codeOrMessage(reason)}`;
        notes.push(revokeNote);
      }
    }
    let userDeleted = true;
    try {
      await steps.deleteUser();
    } catch (reason) {
      userDeleted = false;
      notes.push(`auth: ${messageOf(reason)}`);
    }
    steps.clearStorage();
    if (!userDeleted) {
      try {
        await steps.signOut();
      } catch (reason) {
        notes.push(`signout: ${messageOf(reason)}`);
      }
    }
    const apple = appleNote ?? revokeNote;
    if (!userDeleted) return {kind: 'message', text: needsRecentSignIn(appleNote ?? notes[0] ?? '')};
    if (apple !== null) return {kind: 'message', text: appleNotDisconnected(apple, applePage)};
    return {kind: 'reload'};
  } catch (reason) {
    return {kind: 'message', text: `Deletion failed: ${messageOf(reason)}`};
  }
}
