// The role table and the reading of a member's standing from the vessel document.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';

import {describe, expect, it} from 'vitest';

import {
  CAPABILITIES,
  type Capability,
  can,
  deniedCapabilities,
  isAdmin,
  isCoOwner,
  isRole,
  memberList,
  myRoleOn,
  ownerOf,
  ROLE_CHOICES,
  ROLE_LABELS,
  ROLES,
  type Role,
  readStoredRole,
  standingOn,
} from './roles';

describe('the roles offered when inviting', () => {
  it('read as each role is listed, one choice per role', () => {
    expect(ROLE_CHOICES.map((choice) => [choice.value, choice.label])).toEqual([
      ['coowner', 'Co-owner'],
      ['admin', 'Limited Admin'],
      ['control', 'Monitor & Control'],
      ['monitor', 'Monitor only'],
      ['monitor_quiet', 'Monitor, no notifications'],
    ]);
    for (const choice of ROLE_CHOICES) expect(choice.label).toBe(ROLE_LABELS[choice.value]);
  });
});

// Each role's capabilities, written out rather than derived, so a slip in the table shows: the
// table the hub's gates and its key signature are tested from too (hub/api/member_keys_test.cpp,
// hub/cloud/key_sync_test.cpp). Its row "owner" is the owner's flag; the page has no such role.
interface SharedRole {
  role: string;
  capabilities: Capability[];
}
const SHARED = JSON.parse(
  readFileSync(resolve(import.meta.dirname, '../../../common/testdata/roles.json'), 'utf8'),
) as {capabilities: Capability[]; roles: SharedRole[]};

describe('can', () => {
  it('knows the capabilities and roles of the shared table, and no other', () => {
    expect([...CAPABILITIES]).toEqual(SHARED.capabilities);
    const shared = SHARED.roles.map((row) => row.role).filter((role) => role !== 'owner' && isRole(role));
    expect([...shared].sort()).toEqual([...ROLES].sort());
  });

  it.each(SHARED.roles.map((row) => [JSON.stringify(row.role), row] as const))(
    'gives %s exactly its capabilities',
    (_name, row) => {
      const standing = row.role === 'owner' ? {role: null, isOwner: true} : {role: row.role as Role, isOwner: false};
      const granted = CAPABILITIES.filter((capability) => can(standing, capability));
      expect(granted).toEqual(row.capabilities);
    },
  );

  it('gives the owner everything whatever the role, and transfer_ownership to the owner alone', () => {
    for (const role of [...ROLES, null]) {
      expect(CAPABILITIES.every((c) => can({role, isOwner: true}, c))).toBe(true);
      expect(can({role, isOwner: false}, 'transfer_ownership')).toBe(false);
    }
  });

  it('gives nothing without a role', () => {
    expect(CAPABILITIES.some((c) => can({role: null, isOwner: false}, c))).toBe(false);
    expect(can({role: 'captain' as Role, isOwner: false}, 'view')).toBe(false);
  });

  it('an owner whose role is "monitor" may still transfer and change settings; a co-owner may not transfer', () => {
    expect(can({role: 'monitor', isOwner: true}, 'transfer_ownership')).toBe(true);
    expect(can({role: 'monitor', isOwner: true}, 'change_settings')).toBe(true);
    expect(can({role: 'coowner', isOwner: false}, 'transfer_ownership')).toBe(false);
  });

  it('tests co-owners and admins, and lists what a role lacks in its order', () => {
    expect(isCoOwner({role: 'coowner', isOwner: false})).toBe(true);
    expect(isCoOwner({role: 'admin', isOwner: false})).toBe(false);
    expect(isCoOwner({role: 'monitor', isOwner: true})).toBe(true);
    expect(isAdmin({role: 'admin', isOwner: false})).toBe(true);
    expect(isAdmin({role: 'control', isOwner: false})).toBe(false);
    expect(deniedCapabilities({role: 'admin', isOwner: false})).toEqual([
      'transfer_ownership',
      'manage_members',
      'add_friend',
      'add_device',
      'view_secrets',
      'change_secrets',
      'change_router_lan',
      'change_wifi_ssid',
    ]);
    expect(deniedCapabilities({role: 'coowner', isOwner: true})).toEqual([]);
  });
});

describe('the standing read from a vessel document', () => {
  const members = {ann: {role: 'admin', email: 'ann@example.test'}, bob: {role: 'captain'}};
  const cases: [string, Record<string, unknown> | undefined, string | null, [string, boolean, string]][] = [
    [
      'a valid membership entry',
      {allowedUsers: ['ann', 'bob'], owner: 'bob', members},
      'ann',
      ['admin', false, 'member'],
    ],
    ['the owner', {allowedUsers: ['ann', 'bob'], owner: 'ann', members}, 'ann', ['admin', true, 'owner']],
    ['the legacy document: listed, no members map', {allowedUsers: ['ann']}, 'ann', ['coowner', true, 'owner']],
    [
      'the legacy document with two users and no owner',
      {allowedUsers: ['ann', 'bob']},
      'ann',
      ['coowner', false, 'legacy'],
    ],
    ['an unknown role', {allowedUsers: ['ann', 'bob'], owner: 'ann', members}, 'bob', ['monitor', false, 'unknown']],
    [
      'a missing membership entry beside a members map',
      {allowedUsers: ['ann', 'cat'], owner: 'ann', members},
      'cat',
      ['monitor', false, 'unknown'],
    ],
    [
      'a members map that is not a map',
      {allowedUsers: ['ann', 'bob'], members: 'x'},
      'ann',
      ['coowner', false, 'legacy'],
    ],
    ['somebody not on the vessel at all', {allowedUsers: ['bob'], owner: 'bob'}, 'ann', ['monitor', false, 'unknown']],
    ['a vessel only on this device', undefined, 'ann', ['coowner', false, 'local']],
  ];
  it.each(cases)('%s', (_name, doc, uid, [role, isOwner, source]) => {
    expect(standingOn(doc, uid)).toEqual({role, isOwner, source});
  });

  it('reads the owner, the member list and a stored role', () => {
    expect(ownerOf({allowedUsers: ['ann']})).toBe('ann');
    expect(ownerOf({allowedUsers: ['ann', 'bob']})).toBeNull();
    expect(ownerOf({owner: 'bob', allowedUsers: ['ann']})).toBe('bob');
    expect(myRoleOn({allowedUsers: ['ann']}, 'bob')).toBeNull();
    expect(memberList({members: {ann: {role: 'control', email: 'a@x.test'}, bob: {}}})).toEqual([
      {uid: 'ann', role: 'control', email: 'a@x.test'},
      {uid: 'bob', role: 'monitor', email: '(unknown)'},
    ]);
    expect(readStoredRole('control')).toBe('control');
    // What is not a role never grants more than watching.
    expect(readStoredRole('captain')).toBe('monitor');
    expect(readStoredRole(null)).toBe('monitor');
  });
});
