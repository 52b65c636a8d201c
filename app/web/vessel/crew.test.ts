// The crew calls against the fake cloud's vessel routes: inviting (the address checked, the owner
// record first, the notice after), answering invitations, a marina's ownership transfer, leaving,
// and what happens with nobody signed in.

import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {ACCOUNTS, type AccountName} from '../testing/fake_cloud/accounts';
import {vesselsLog} from '../testing/fake_cloud/routes/vessels';
import {FakeCloud} from '../testing/fake_cloud/server';
import {
  acceptInvite,
  acceptOwnershipTransfer,
  cancelInvite,
  declineInvite,
  inviteCrew,
  leaveVessel,
  listMyInvitations,
  removeMember,
  transferOwnership,
} from './crew';
import {readInvitation} from './invitations';
import {CANNOT_INVITE_YOURSELF, ENTER_VALID_EMAIL, MUST_BE_LOGGED_IN} from './texts';
import {provideVesselServices} from './vessel_services';

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

const VID = 'v_sea0owl01';
const PATH = `vehicles/${VID}`;
const as = (name: AccountName) => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS[name].idToken});
const nobody = () => ({workerBase: cloud.origin, getIdToken: async () => null});
const paths = () => cloud.calls.map((c) => `${c.method} ${c.path}`);
const vessel = () => cloud.documents.peek('ann', PATH);

let crewChat: ReturnType<typeof vi.fn<(vid: string) => void>>;
let unprovide: () => void;
beforeEach(() => {
  cloud.reset();
  // A vessel made before owner records: Ann alone aboard, no owner or members yet.
  cloud.documents.seed(PATH, {lt_vessel_name: 'Sea Owl', configRev: 2, allowedUsers: ['ann']});
  crewChat = vi.fn<(vid: string) => void>();
  unprovide = provideVesselServices({syncCrewChat: crewChat});
});
afterEach(() => {
  unprovide();
  vi.restoreAllMocks();
});

const invite = (email: string, who: AccountName = 'ann') =>
  inviteCrew({vid: VID, vesselName: 'Sea Owl', email, role: 'control', myEmail: ACCOUNTS[who].email}, as(who));

/** Waits for the background calls that follow an operation. */
const until = (check: () => void) => vi.waitFor(check, {timeout: 5000});

describe('inviting', () => {
  it.each([
    ['her own address in capitals', '  ANN@Example.TEST ', CANNOT_INVITE_YOURSELF],
    ['an address without an at sign', 'bob.example.test', ENTER_VALID_EMAIL],
  ])('refuses %s before any call', async (_what, email, sentence) => {
    await expect(invite(email)).rejects.toThrow(sentence);
    expect(cloud.calls).toEqual([]);
  });

  it('ensures the owner record, makes the invitation, then sends the notice', async () => {
    const made = await invite(' Bob@Example.test ');
    expect(made.id).toMatch(/^inv_/);
    expect(made.expiresAt).toBeGreaterThan(made.createdAt);
    await until(() => expect(vesselsLog(cloud).notices).toEqual([{inviteId: made.id, event: 'created', uid: 'ann'}]));
    expect(paths()).toEqual([
      `POST /api/vehicles/${VID}/members/ensure-owner`,
      'POST /api/invites',
      'POST /api/sharing/notify',
    ]);
    expect(cloud.calls[1]?.body).toEqual({
      vehicleId: VID,
      vehicleName: 'Sea Owl',
      inviteeEmail: 'bob@example.test',
      role: 'control',
    });
    expect(vessel()).toMatchObject({owner: 'ann', members: {ann: {role: 'coowner'}}});
    const mine = await listMyInvitations(VID, as('ann'), 'ann');
    expect(mine.map((i) => [i.id, i.inviteeEmail, i.status])).toEqual([[made.id, 'bob@example.test', 'pending']]);
  });

  it('a failed notice is only logged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    cloud.failNext('POST /api/sharing/notify', {status: 500, body: {code: 'internal', error: 'Broken.'}});
    await expect(invite('bob@example.test')).resolves.toMatchObject({id: expect.any(String)});
    await until(() => expect(warn).toHaveBeenCalledWith('sharing notify (created) failed: HTTP 500'));
  });
});

describe('answering an invitation', () => {
  it('accepting puts the invitee aboard, refreshes the hub keys, syncs the crew chat and notifies', async () => {
    const made = await invite('bob@example.test');
    await acceptInvite({id: made.id, vehicleId: VID}, as('bob'));
    expect(vessel()).toMatchObject({allowedUsers: ['ann', 'bob'], members: {bob: {role: 'control'}}});
    await until(() => expect(vesselsLog(cloud).keyRefreshes).toEqual([{vid: VID, uid: 'bob'}]));
    await until(() => expect(vesselsLog(cloud).notices.map((n) => n.event)).toEqual(['created', 'accepted']));
    expect(crewChat).toHaveBeenCalledWith(VID);
  });

  it('declining and cancelling', async () => {
    const first = await invite('bob@example.test');
    await declineInvite(first.id, as('bob'));
    expect(cloud.documents.peek('bob', `invites/${first.id}`)?.status).toBe('declined');
    await until(() => expect(vesselsLog(cloud).notices.map((n) => n.event)).toContain('declined'));
    const second = await invite('bob@example.test');
    await cancelInvite(second.id, as('ann'));
    expect(cloud.documents.peek('ann', `invites/${second.id}`)?.status).toBe('cancelled');
  });

  it('accepting a marina’s ownership transfer makes the invitee the owner', async () => {
    // The marina's staff (Ann) hold the boat; the transfer is made out to Bob.
    const now = Date.now();
    cloud.documents.seed('invites/inv_own', {
      vehicleId: VID,
      vehicleName: 'Sea Owl',
      role: 'coowner',
      invitedBy: 'ann',
      invitedByEmail: 'ann@example.test',
      inviteeEmail: 'bob@example.test',
      status: 'pending',
      createdAt: now,
      expiresAt: now + 60_000,
      kind: 'ownership',
      marinaId: 'm_harbour',
      marinaName: 'North Harbour',
    });
    const transfer = readInvitation('inv_own', cloud.documents.peek('bob', 'invites/inv_own') ?? undefined);
    expect(transfer).toMatchObject({kind: 'ownership', marinaName: 'North Harbour', status: 'pending'});
    // Device health is shared only together with the alarms.
    const answer = await acceptOwnershipTransfer(
      transfer,
      {shareWithMarina: false, shareDeviceHealth: true},
      as('bob'),
    );
    expect(cloud.calls.find((c) => c.path === '/api/invites/inv_own/accept')?.body).toEqual({
      shareWithMarina: false,
      shareDeviceHealth: false,
    });
    expect(answer).toEqual({vehicleId: VID, sharedWithMarina: false, shareDeviceHealth: false});
    expect(cloud.documents.peek('bob', PATH)).toMatchObject({owner: 'bob', allowedUsers: ['bob']});
    await until(() => expect(vesselsLog(cloud).keyRefreshes).toEqual([{vid: VID, uid: 'bob'}]));
  });

  it('an expired invitation reads "expired"', () => {
    expect(readInvitation('x', {status: 'pending', expiresAt: 10}, 11).status).toBe('expired');
    expect(readInvitation('x', {status: 'pending'}, 11).status).toBe('expired');
    expect(readInvitation('x', {status: 'pending', expiresAt: 12}, 11).status).toBe('pending');
    expect(readInvitation('x', {status: 'declined', expiresAt: 10}, 11).status).toBe('declined');
  });
});

describe('the crew of a vessel', () => {
  beforeEach(async () => {
    const made = await invite('bob@example.test');
    await acceptInvite({id: made.id, vehicleId: VID}, as('bob'));
    await until(() => expect(vesselsLog(cloud).keyRefreshes).toHaveLength(1));
    vesselsLog(cloud).keyRefreshes.length = 0;
  });

  it('a member leaves; the hub keys follow', async () => {
    await leaveVessel(VID, as('bob'));
    expect(vessel()?.allowedUsers).toEqual(['ann']);
    // Bob is no longer aboard, so the cloud refuses his refresh: that never fails the leave.
    await until(() =>
      expect(cloud.calls.some((c) => c.path === '/api/hub/keys/refresh' && c.uid === 'bob')).toBe(true),
    );
  });

  it('the owner removes a member, or hands the vessel over', async () => {
    await transferOwnership(VID, {uid: 'bob', email: ' BOB@example.test'}, as('ann'));
    expect(cloud.calls.find((c) => c.path === `/api/vehicles/${VID}/owner`)?.body).toEqual({
      newOwnerUid: 'bob',
      newOwnerEmail: 'bob@example.test',
    });
    expect(vessel()?.owner).toBe('bob');
    await until(() => expect(vesselsLog(cloud).keyRefreshes.map((r) => r.uid)).toEqual(['ann']));
    await removeMember(VID, 'ann', as('bob'));
    expect(cloud.documents.peek('bob', PATH)?.allowedUsers).toEqual(['bob']);
    await until(() => expect(vesselsLog(cloud).keyRefreshes.map((r) => r.uid)).toEqual(['ann', 'bob']));
  });
});

describe('with nobody signed in', () => {
  it('inviting and accepting throw, leaving does nothing, the others fail with the client’s sentence', async () => {
    const request = {
      vid: VID,
      vesselName: 'Sea Owl',
      email: 'bob@example.test',
      role: 'control' as const,
      myEmail: null,
    };
    await expect(inviteCrew(request, nobody())).rejects.toThrow(MUST_BE_LOGGED_IN);
    await expect(acceptInvite({id: 'inv_0', vehicleId: VID}, nobody())).rejects.toThrow(MUST_BE_LOGGED_IN);
    await expect(leaveVessel(VID, nobody())).resolves.toBeUndefined();
    await expect(declineInvite('inv_0', nobody())).rejects.toThrow('You must be signed in to do that.');
    expect(cloud.calls).toEqual([]);
  });
});
