// The account's own document in the cloud, users/{uid}: what belongs to the person rather than to
// a vessel. Only the cloud writes it; the front end reads it live and changes it through PATCH
// /api/me, whose bodies are built and checked here.

import {messageOf} from '../base/errors';
import {emitWindowEvent} from '../base/events';
import {asList, isRecord, type JsonRecord} from '../base/json';
import {memberToken} from './cloud_call';
import {type CloudCallOptions, cloudWrite} from './cloud_write';

export const ME_PATH = '/api/me';

export type StartupMode = 'default' | 'last';
export type MessagingChannel = 'sms' | 'whatsapp';

export interface AccountContact {
  mobile: string | null;
  altEmail: string | null;
  messaging: MessagingChannel | null;
  verified: JsonRecord;
}

export interface AccountDocument {
  accessibleVehicles: string[];
  activeVehicleId: string;
  startupMode: StartupMode | null;
  contact: AccountContact | null;
  /** Specified by the quiet mode; kept as the cloud sent it. */
  quietMode: unknown;
  showDemoVessel: boolean;
  messagingName: string | null;
  socialAllowDm: boolean | null;
  email: string | null;
  displayName: string | null;
  lastLoginAt: number | null;
  createdAt: unknown;
}

const textOrNull = (value: unknown) => (typeof value === 'string' ? value : null);

function contactOf(value: unknown): AccountContact | null {
  if (!isRecord(value)) return null;
  return {
    mobile: textOrNull(value.mobile),
    altEmail: textOrNull(value.altEmail),
    messaging: value.messaging === 'sms' || value.messaging === 'whatsapp' ? value.messaging : null,
    verified: isRecord(value.verified) ? value.verified : {},
  };
}

/** The document as the front end reads it; a missing or damaged one is an account with no vessels. */
export function readAccountDocument(data: unknown): AccountDocument {
  const doc = isRecord(data) ? data : {};
  return {
    accessibleVehicles: asList(doc.accessibleVehicles).filter((id): id is string => typeof id === 'string'),
    activeVehicleId: typeof doc.activeVehicleId === 'string' ? doc.activeVehicleId : '',
    startupMode: doc.startupMode === 'default' || doc.startupMode === 'last' ? doc.startupMode : null,
    contact: contactOf(doc.contact),
    quietMode: doc.quietMode ?? null,
    showDemoVessel: doc.showDemoVessel === true,
    messagingName: textOrNull(doc.messagingName),
    socialAllowDm: typeof doc.socialAllowDm === 'boolean' ? doc.socialAllowDm : null,
    email: textOrNull(doc.email),
    displayName: textOrNull(doc.displayName),
    lastLoginAt: typeof doc.lastLoginAt === 'number' && Number.isFinite(doc.lastLoginAt) ? doc.lastLoginAt : null,
    createdAt: doc.createdAt ?? null,
  };
}

/** A change the account document's rules refuse, before anything is sent. */
export class MeBodyError extends Error {
  override name = 'MeBodyError';

  constructor(
    /** The offending member: "startupMode", "contact.mobile". */
    readonly member: string,
  ) {
    super('Could not save.');
  }
}

export const MUST_BE_LOGGED_IN = 'Must be logged in';

/** A contact text: trimmed, an empty one turned to null. */
function contactText(value: unknown, member: string): string | null {
  if (value === null) return null;
  if (typeof value !== 'string') throw new MeBodyError(`contact.${member}`);
  const trimmed = value.trim();
  return trimmed === '' ? null : trimmed;
}

function contactBody(value: unknown): JsonRecord | null {
  if (value === null) return null;
  if (!isRecord(value)) throw new MeBodyError('contact');
  const body: JsonRecord = {};
  for (const [member, given] of Object.entries(value)) {
    if (given === undefined || member === 'verified') continue;
    if (member === 'mobile' || member === 'altEmail') body[member] = contactText(given, member);
    else if (member === 'messaging' && (given === 'sms' || given === 'whatsapp')) body.messaging = given;
    else throw new MeBodyError(`contact.${member}`);
  }
  return body;
}

/**
 * The checked body of a change to the account's settings: only `accessibleVehicles` (texts),
 * `activeVehicleId` (a non-empty text), `startupMode` and `contact` pass; anything else refuses
 * the whole change with a MeBodyError naming the member.
 */
export function userConfigBody(changes: Record<string, unknown>): JsonRecord {
  const body: JsonRecord = {};
  for (const [member, value] of Object.entries(changes)) {
    if (value === undefined) continue;
    switch (member) {
      case 'accessibleVehicles':
        if (!Array.isArray(value) || !value.every((id) => typeof id === 'string')) throw new MeBodyError(member);
        body[member] = [...value];
        break;
      case 'activeVehicleId':
        if (typeof value !== 'string' || value === '') throw new MeBodyError(member);
        body[member] = value;
        break;
      case 'startupMode':
        if (value !== 'default' && value !== 'last') throw new MeBodyError(member);
        body[member] = value;
        break;
      case 'contact': {
        const contact = contactBody(value);
        // A contact change that held only ignored members changes nothing.
        if (contact === null || Object.keys(contact).length > 0) body[member] = contact;
        break;
      }
      default:
        throw new MeBodyError(member);
    }
  }
  return body;
}

async function patchMe(body: JsonRecord, options: CloudCallOptions): Promise<void> {
  const token = await memberToken(options);
  if (!token) throw new Error(MUST_BE_LOGGED_IN);
  await cloudWrite(ME_PATH, body, {method: 'PATCH'}, {...options, getIdToken: async () => token});
}

/** Changes the account's settings; a change that checks out empty sends nothing. */
export async function updateUserConfig(
  changes: Record<string, unknown>,
  options: CloudCallOptions = {},
): Promise<void> {
  const body = userConfigBody(changes);
  if (Object.keys(body).length === 0) return;
  await patchMe(body, options);
}

/** What the account document records of each sign-in. */
export function loginRecord(user: {email: string | null; displayName: string | null}, now: number): JsonRecord {
  const record: JsonRecord = {lastLoginAt: now};
  const email = user.email?.trim().toLowerCase() ?? '';
  if (email !== '') record.email = email;
  const name = user.displayName?.trim() ?? '';
  if (name !== '') record.displayName = user.displayName;
  return record;
}

export const accountSyncFailed = (message: string) => `Account sync failed: ${message}`;

/** Records a sign-in in the background: a failure is announced, never thrown, and blocks nothing. */
export async function sendLoginRecord(
  user: {email: string | null; displayName: string | null},
  options: CloudCallOptions = {},
  now: number = Date.now(),
): Promise<void> {
  try {
    await patchMe(loginRecord(user, now), options);
  } catch (reason) {
    emitWindowEvent('cloud_sync_error', accountSyncFailed(messageOf(reason, 'unknown error')));
  }
}

export function setQuietMode(quietMode: unknown, options: CloudCallOptions = {}): Promise<void> {
  return patchMe({quietMode}, options);
}

export function setShowDemoVessel(showDemoVessel: boolean, options: CloudCallOptions = {}): Promise<void> {
  return patchMe({showDemoVessel}, options);
}
