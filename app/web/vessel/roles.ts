// Who may do what aboard a vessel: the five roles, weakest first, their capabilities, and the test
// `can` every screen asks before it offers an action. Ownership is a flag beside the role; the
// owner may do everything. The cloud enforces the same limits; the front end uses them to hide
// what a member may not do and to explain why.
//
// A role is read from the vessel document's membership members. What cannot be read as a role
// never grants more than "monitor": only the legacy document (the user listed in `allowedUsers`,
// no `members` map at all) and a vessel not yet in the cloud read as "coowner".

import {isRecord, type JsonRecord} from '../base/json';
import {localStore} from '../base/storage';

export const ROLES = ['monitor_quiet', 'monitor', 'control', 'admin', 'coowner'] as const;

export type Role = (typeof ROLES)[number];

export const CAPABILITIES = [
  'view',
  'receive_alerts',
  'edit_own_alert_categories',
  'control_devices',
  'change_settings',
  'remove_device',
  'add_device',
  'add_friend',
  'manage_members',
  'view_secrets',
  'change_secrets',
  'change_router_lan',
  'change_wifi_ssid',
  'change_hub_settings',
  'transfer_ownership',
] as const;

export type Capability = (typeof CAPABILITIES)[number];

const MONITOR: Capability[] = ['view', 'receive_alerts', 'edit_own_alert_categories'];
const CONTROL: Capability[] = [...MONITOR, 'control_devices'];
const ADMIN: Capability[] = [...CONTROL, 'change_settings', 'remove_device'];
const COOWNER: Capability[] = [
  ...ADMIN,
  'add_device',
  'add_friend',
  'manage_members',
  'view_secrets',
  'change_secrets',
  'change_router_lan',
  'change_wifi_ssid',
  'change_hub_settings',
];

/** What each role may do; `transfer_ownership` belongs to the owner alone. */
export const ROLE_CAPABILITIES: Readonly<Record<Role, ReadonlySet<Capability>>> = {
  monitor_quiet: new Set<Capability>(['view']),
  monitor: new Set(MONITOR),
  control: new Set(CONTROL),
  admin: new Set(ADMIN),
  coowner: new Set(COOWNER),
};

export const ROLE_LABELS: Readonly<Record<Role, string>> = {
  coowner: 'Co-owner',
  admin: 'Limited Admin',
  control: 'Monitor & Control',
  monitor: 'Monitor only',
  monitor_quiet: 'Monitor, no notifications',
};

export interface RoleChoice {
  value: Role;
  label: string;
  description: string;
}

/**
 * The choices offered when inviting, strongest first. Each reads as the role is listed everywhere
 * else (the crew list, the reason a control is refused), so the role chosen is the role seen.
 */
export const ROLE_CHOICES: readonly RoleChoice[] = [
  {
    value: 'coowner',
    label: ROLE_LABELS.coowner,
    description: 'Everything you can do, except transferring the vessel to someone else.',
  },
  {
    value: 'admin',
    label: ROLE_LABELS.admin,
    description:
      'Operate everything and change settings, but cannot add devices or friends, see passwords, or change the router’s network.',
  },
  {value: 'control', label: ROLE_LABELS.control, description: 'View status and operate valves and relays.'},
  {value: 'monitor', label: ROLE_LABELS.monitor, description: 'View status only — no control.'},
  {
    value: 'monitor_quiet',
    label: ROLE_LABELS.monitor_quiet,
    description:
      'View status only, and never receives alerts — for someone watching the boat who shouldn’t be woken by it.',
  },
];

/** The capabilities whose absence a role explains, in the order it explains them. */
export const DENIED_ORDER: readonly Capability[] = [
  'transfer_ownership',
  'manage_members',
  'add_friend',
  'add_device',
  'remove_device',
  'view_secrets',
  'change_secrets',
  'change_router_lan',
  'change_wifi_ssid',
  'change_settings',
  'control_devices',
  'view',
];

export function isRole(value: unknown): value is Role {
  return typeof value === 'string' && (ROLES as readonly string[]).includes(value);
}

/** A member's standing on a vessel: the role (none when not known) and the owner flag. */
export interface Standing {
  role: Role | null;
  isOwner: boolean;
}

/** True for the owner; false for `transfer_ownership` or without a role; else the role table. */
export function can({role, isOwner}: Standing, capability: Capability): boolean {
  if (isOwner) return true;
  if (capability === 'transfer_ownership' || !isRole(role)) return false;
  return ROLE_CAPABILITIES[role].has(capability);
}

export function isCoOwner({role, isOwner}: Standing): boolean {
  return isOwner || role === 'coowner';
}

export function isAdmin({role, isOwner}: Standing): boolean {
  return isOwner || role === 'admin' || role === 'coowner';
}

/** What the role may not do, for explaining limits, in the order of DENIED_ORDER. */
export function deniedCapabilities(standing: Standing): Capability[] {
  return DENIED_ORDER.filter((capability) => !can(standing, capability));
}

// ---- reading the vessel document ----

/** Where a role was read from; only a membership entry or ownership may open the vessel's secrets. */
export type RoleSource = 'member' | 'owner' | 'legacy' | 'local' | 'unknown';

const uidsOf = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((uid): uid is string => typeof uid === 'string') : [];

/**
 * The user's role on a vessel document: the `role` of their entry in `members` when it is a
 * role; "coowner" for the legacy document, which lists the user in `allowedUsers` and has no
 * `members` map; else none.
 */
export function myRoleOn(doc: JsonRecord | undefined, uid: string): Role | null {
  if (!doc) return null;
  const members = doc.members;
  if (isRecord(members)) {
    const entry = members[uid];
    return isRecord(entry) && isRole(entry.role) ? entry.role : null;
  }
  return uidsOf(doc.allowedUsers).includes(uid) ? 'coowner' : null;
}

/** The vessel's owner: `owner`, else the only uid of `allowedUsers`, else none. */
export function ownerOf(doc: JsonRecord | undefined): string | null {
  if (!doc) return null;
  if (typeof doc.owner === 'string' && doc.owner !== '') return doc.owner;
  const users = uidsOf(doc.allowedUsers);
  return users.length === 1 ? (users[0] as string) : null;
}

export interface Member {
  uid: string;
  role: Role;
  email: string;
}

/** Every entry of the document's `members`, with "monitor" and "(unknown)" for what is missing. */
export function memberList(doc: JsonRecord | undefined): Member[] {
  const members = doc && isRecord(doc.members) ? doc.members : {};
  return Object.entries(members).map(([uid, entry]) => {
    const record = isRecord(entry) ? entry : {};
    return {
      uid,
      role: isRole(record.role) ? record.role : 'monitor',
      email: typeof record.email === 'string' && record.email !== '' ? record.email : '(unknown)',
    };
  });
}

/** A standing read from a document, with where it came from. */
export interface ReadStanding {
  role: Role;
  isOwner: boolean;
  source: RoleSource;
}

/**
 * The user's standing on the active vessel from its cloud document (undefined: the cloud has no
 * document, the vessel is only on this device). A vessel only on this device is the user's own;
 * a document that names no valid role for them reads as "monitor" until it says more.
 */
export function standingOn(doc: JsonRecord | undefined, uid: string | null): ReadStanding {
  if (!doc || !uid) return {role: 'coowner', isOwner: false, source: 'local'};
  const isOwner = ownerOf(doc) === uid;
  const role = myRoleOn(doc, uid);
  if (role !== null) {
    const member = isRecord(doc.members);
    return {role, isOwner, source: isOwner ? 'owner' : member ? 'member' : 'legacy'};
  }
  return {role: 'monitor', isOwner, source: isOwner ? 'owner' : 'unknown'};
}

// ---- the stored standing on the active vessel ----

export const MY_ROLE_KEY = 'lt_my_role';
export const IS_OWNER_KEY = 'lt_is_owner';

/** The stored role of the active vessel; anything that is not a role reads as "monitor". */
export function readStoredRole(text: string | null): Role {
  return isRole(text) ? text : 'monitor';
}

/** The user's standing on the active vessel as stored by the vessel sync. */
export function currentStanding(): {role: Role; isOwner: boolean} {
  return {role: readStoredRole(localStore.text(MY_ROLE_KEY)), isOwner: localStore.text(IS_OWNER_KEY) === '1'};
}

/** Whether the user may do `capability` on the active vessel. */
export function canOnActive(capability: Capability): boolean {
  return can(currentStanding(), capability);
}
