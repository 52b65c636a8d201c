// The account session over the fake sign-in and the fake cloud: the data-owner rule with its wipe
// and reload, the hold while a federated sign-in is checked, and the sign-in's background calls.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {endFederatedPending, markFederatedPending, markUnconfirmedSignup} from '../../auth/federated_pending';
import {onWindowEvent} from '../../base/events';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {FakeSignIn, providerIdToken} from '../../testing/fake_sign_in';
import {Session} from './session';

let cloud: FakeCloud;
let sessions: Session[];

// A cloud per test: a session's background calls may still arrive after its test has ended.
beforeEach(async () => {
  cloud = await FakeCloud.start();
  sessions = [];
});
afterEach(async () => {
  for (const session of sessions) session.stop();
  await cloud.close();
});

function start(signIn: FakeSignIn, now: () => number = Date.now) {
  const reload = vi.fn();
  const session = new Session(reload).start(async () => ({
    services: {signIn, cloud: {workerBase: cloud.origin}, now},
    otherTabSignedIn: false,
  }));
  sessions.push(session);
  return {session, reload};
}

const ANNS_DATA = {
  lt_vehicles: '[{"id":"v1"}]',
  lt_gateway_ip: '192.168.1.40',
  lt_event_log_valve1: '[]',
  sh_flood: '1',
};
const DEVICE_KEYS = {lt_unit: 'metric', lt_tz: 'Europe/Oslo', lt_alarm_sound: 'bell', 'sw.feed.clientId': 'c1'};

function seedAnnsDevice(): void {
  localStorage.setItem('lt_data_owner_uid', 'ann');
  for (const [key, value] of Object.entries({...ANNS_DATA, ...DEVICE_KEYS})) localStorage.setItem(key, value);
  sessionStorage.setItem('lt_hub_key_v1', 'member-key');
}

function expectAnnsDataGone(): void {
  for (const key of Object.keys(ANNS_DATA)) expect(localStorage.getItem(key), key).toBeNull();
  for (const [key, value] of Object.entries(DEVICE_KEYS)) expect(localStorage.getItem(key), key).toBe(value);
  expect(sessionStorage.getItem('lt_hub_key_v1')).toBeNull();
}

describe('the data-owner rule', () => {
  it("removes the previous account's data before the next account is shown, then reloads", async () => {
    seedAnnsDevice();
    const {session, reload} = start(new FakeSignIn({users: cloud.signIn, signedIn: 'bob'}));
    await vi.waitFor(() => expect(reload).toHaveBeenCalledOnce());
    expect(session.state()).toEqual({answered: false, user: null});
    expectAnnsDataGone();
    expect(localStorage.getItem('lt_data_owner_uid')).toBe('bob');

    // The page after the reload: the same account, so nothing more goes.
    localStorage.setItem('lt_vehicles', '[{"id":"b1"}]');
    const after = start(new FakeSignIn({users: cloud.signIn, signedIn: 'bob'}));
    await vi.waitFor(() => expect(after.session.state().user?.uid).toBe('bob'));
    expect(after.reload).not.toHaveBeenCalled();
    expect(localStorage.getItem('lt_vehicles')).toBe('[{"id":"b1"}]');
  });

  it("wipes the account's data at sign-out and reloads", async () => {
    seedAnnsDevice();
    const signIn = new FakeSignIn({users: cloud.signIn, signedIn: 'ann'});
    const {session, reload} = start(signIn);
    await vi.waitFor(() => expect(session.state().user?.uid).toBe('ann'));
    expect(localStorage.getItem('lt_vehicles')).not.toBeNull();

    await signIn.signOut();
    await vi.waitFor(() => expect(reload).toHaveBeenCalledOnce());
    expectAnnsDataGone();
    expect(localStorage.getItem('lt_data_owner_uid')).toBeNull();
  });

  it('neither wipes nor reloads for the first account on a clean device', async () => {
    localStorage.setItem('lt_unit', 'metric');
    const signIn = new FakeSignIn({users: cloud.signIn});
    const {session, reload} = start(signIn);
    await vi.waitFor(() => expect(session.state()).toEqual({answered: true, user: null}));
    await signIn.signInWithPassword(ACCOUNTS.ann.email, ACCOUNTS.ann.password);
    await vi.waitFor(() => expect(session.state().user?.uid).toBe('ann'));
    expect(reload).not.toHaveBeenCalled();
    expect(localStorage.getItem('lt_data_owner_uid')).toBe('ann');
  });
});

describe('a federated sign-in still being checked', () => {
  it('holds the app until its checks are done', async () => {
    const signIn = new FakeSignIn({users: cloud.signIn});
    const {session} = start(signIn);
    await vi.waitFor(() => expect(session.state().answered).toBe(true));
    markFederatedPending();
    await signIn.signInWithIdToken('google', providerIdToken({sub: 'g-5', email: 'gus@example.test'}));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(session.state()).toEqual({answered: true, user: null});

    endFederatedPending();
    await vi.waitFor(() => expect(session.state().user?.email).toBe('gus@example.test'));
  });

  it('no longer holds the app when it was started more than 15 minutes ago', async () => {
    markFederatedPending(1000);
    const {session} = start(new FakeSignIn({users: cloud.signIn, signedIn: 'ann'}), () => 1000 + 900000);
    await vi.waitFor(() => expect(session.state().user?.uid).toBe('ann'));
  });

  it('holds an account created a moment ago and not yet confirmed', async () => {
    markUnconfirmedSignup('ann');
    const {session} = start(new FakeSignIn({users: cloud.signIn, signedIn: 'ann'}));
    await vi.waitFor(() => expect(session.state().answered).toBe(true));
    expect(session.state().user).toBeNull();
  });
});

describe("the sign-in's background calls", () => {
  it('sends the login record and asks for the welcome e-mail', async () => {
    const {session} = start(new FakeSignIn({users: cloud.signIn, signedIn: 'ann'}));
    await vi.waitFor(() =>
      expect(cloud.calls.map((c) => `${c.method} ${c.path}`).sort()).toEqual([
        'PATCH /api/me',
        'POST /api/auth/welcome',
      ]),
    );
    expect(session.state().user?.uid).toBe('ann');
    const record = cloud.calls.find((c) => c.path === '/api/me');
    expect(record).toMatchObject({uid: 'ann', status: 200, body: {email: 'ann@example.test', displayName: 'Ann'}});
    const {lastLoginAt} = (record?.body ?? {}) as {lastLoginAt?: number};
    expect(Math.abs(Number(lastLoginAt) - Date.now())).toBeLessThan(60000);
    expect(cloud.documents.read('ann', 'users/ann')).toMatchObject({email: 'ann@example.test'});
  });

  it('blocks nothing when the login record fails, and says so through "cloud_sync_error"', async () => {
    const errors: string[] = [];
    const stop = onWindowEvent('cloud_sync_error', (detail) => errors.push(detail));
    cloud.failNext('PATCH /api/me', {status: 500, body: {code: 'internal', error: 'The database is resting.'}});
    const {session} = start(new FakeSignIn({users: cloud.signIn, signedIn: 'ann'}));
    await vi.waitFor(() => expect(errors).toEqual(['Account sync failed: The database is resting.']));
    expect(session.state().user?.uid).toBe('ann');
    stop();
  });
});

it('waits with "Loading..." for as long as the sign-in service does not answer', async () => {
  const signIn = new FakeSignIn({users: cloud.signIn, signedIn: 'ann', holdFirstAnswer: true});
  const {session} = start(signIn);
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(session.state().answered).toBe(false);
  signIn.answer();
  await vi.waitFor(() => expect(session.state().user?.uid).toBe('ann'));
});
