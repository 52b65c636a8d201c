import {act, render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {emitWindowEvent} from '../base/events';
import {localStore} from '../base/storage';
import {provideCloudSession} from '../cloud/session';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {communityState, seedFriendInvite} from '../testing/fake_cloud/routes/community';
import {FakeCloud} from '../testing/fake_cloud/server';
import {VESSEL_NAME_KEY} from '../vessel/config_keys';
import {IS_OWNER_KEY, MY_ROLE_KEY} from '../vessel/roles';
import {ACTIVE_VEHICLE_KEY} from '../vessel/vessel_keys';
import {CommunityScreen} from './CommunityScreen';
import * as T from './friends/texts';

let cloud: FakeCloud;
let stopSession = () => {};
const NOW = Date.now();

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  communityState(cloud).now = () => NOW;
  cloud.documents.seed('vehicles/v1', {name: 'Tern', allowedUsers: ['ann']}, ['ann']);
  window.history.replaceState(null, '', '/');
});
afterEach(() => stopSession());

function signIn(who: 'ann' | 'bob', vessel?: {vid: string; name: string; role?: string; owner?: boolean}) {
  stopSession = provideCloudSession({uid: () => who, idToken: async () => ACCOUNTS[who].idToken});
  if (vessel) {
    localStore.setText(ACTIVE_VEHICLE_KEY, vessel.vid);
    localStore.setText(VESSEL_NAME_KEY, vessel.name);
    localStore.setText(MY_ROLE_KEY, vessel.role ?? 'coowner');
    localStore.setText(IS_OWNER_KEY, vessel.owner ? '1' : '0');
  }
}

const show = () => render(<CommunityScreen cloud={{workerBase: cloud.origin}} />);

describe('the community frame', () => {
  it.each([
    ['?social=people', 'People'],
    ['?social=port/marina/x/deck', 'Home Port'],
    ['?social=nonsense', 'Home Port'],
    ['', 'Home Port'],
  ])('%s opens %s', (search, segment) => {
    signIn('bob');
    window.history.replaceState(null, '', `/${search}`);
    show();
    expect(screen.getByRole('button', {name: segment}).getAttribute('aria-current')).toBe('page');
  });

  it('moves with a history entry, follows navigate_social and drops the parameter on leaving', async () => {
    signIn('bob');
    const user = userEvent.setup();
    const view = show();
    const before = window.history.length;
    await user.click(screen.getByRole('button', {name: 'People'}));
    expect(window.location.search).toBe('?social=people');
    expect(window.history.length).toBe(before + 1);
    act(() => emitWindowEvent('navigate_social', 'chats/abc'));
    expect(new URLSearchParams(window.location.search).get('social')).toBe('chats/abc');
    expect(screen.getByRole('button', {name: 'Chats'}).getAttribute('aria-current')).toBe('page');
    view.unmount();
    expect(window.location.search).toBe('');
  });
});

describe('People', () => {
  it('a person accepts a friend request and then sees the boat', async () => {
    signIn('bob');
    seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'});
    window.history.replaceState(null, '', '/?social=people');
    const user = userEvent.setup();
    show();
    await screen.findByText('Tern wants to be friends.');
    await user.click(screen.getByRole('button', {name: T.ACCEPT}));
    expect((await screen.findByRole('status')).textContent).toBe(T.FRIENDS_NOW);
    await screen.findByText('🛥 Tern');
    expect(screen.queryByText('Tern wants to be friends.')).toBeNull();
  });

  it('a watch request needs a tick; accepting once sends the ticked alerts only', async () => {
    signIn('bob');
    seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    cloud.documents.seed(
      'friendWatchAsks/a1',
      {
        vehicleId: 'v1',
        vehicleName: 'Tern',
        askedBy: 'ann',
        friendUid: 'bob',
        categories: ['anchor', 'flood'],
        status: 'pending',
        createdAt: NOW,
        expiresAt: NOW + 2 * 3600_000 + 30_000,
      },
      ['ann', 'bob'],
    );
    window.history.replaceState(null, '', '/?social=people');
    const user = userEvent.setup();
    show();
    const line = await screen.findByText('Tern asks you to watch (2h left)');
    const row = line.parentElement as HTMLElement;
    await user.click(within(row).getByRole('checkbox', {name: 'Anchor watch'}));
    await user.click(within(row).getByRole('checkbox', {name: 'Flood & water intrusion'}));
    expect((within(row).getByRole('button', {name: T.ACCEPT_ONCE}) as HTMLButtonElement).disabled).toBe(true);
    await user.click(within(row).getByRole('checkbox', {name: 'Flood & water intrusion'}));
    await user.click(within(row).getByRole('button', {name: T.ACCEPT_ONCE}));
    expect((await screen.findByRole('status')).textContent).toBe(T.WATCHING_UNTIL_CLOSE);
    expect(cloud.calls.find((c) => c.path === '/api/friend-watch-asks/a1/accept')?.body).toEqual({
      categories: ['flood'],
    });
  });

  it('a co-owner asks a friend to watch; the form checks before sending', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern'});
    seedFriendInvite(
      cloud,
      {vid: 'v1', invitedBy: 'ann', friendUid: 'bob', friendEmail: 'bob@example.test'},
      {
        status: 'accepted',
      },
    );
    window.history.replaceState(null, '', '/?social=people');
    const user = userEvent.setup();
    show();
    await screen.findByText('Tern’s friends');
    await screen.findByText(T.NOT_WATCHING);
    await user.click(screen.getByRole('button', {name: T.ASK_FOR_WATCH}));
    expect((await screen.findByRole('status')).textContent).toBe('Pick a friend to ask.');
    const ask = screen.getByRole('group', {name: T.ASK});
    await user.click(within(ask).getByRole('checkbox', {name: 'bob@example.test'}));
    await user.click(screen.getByRole('checkbox', {name: 'Batteries'}));
    await user.selectOptions(screen.getByRole('combobox', {name: T.FOR}), 'Until I turn it off');
    await user.click(screen.getByRole('button', {name: T.ASK_FOR_WATCH}));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(T.WATCH_REQUESTED));
    await screen.findByText(T.askedWaiting('bob@example.test', 'until turned off'));
    expect((screen.getByRole('combobox', {name: T.FOR}) as HTMLSelectElement).value).toBe('24 hours');
  });

  it('a member without add_friend sees no search and no remove', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern', role: 'control'});
    seedFriendInvite(
      cloud,
      {vid: 'v1', invitedBy: 'ann', friendUid: 'bob', friendEmail: 'bob@example.test'},
      {
        status: 'accepted',
      },
    );
    window.history.replaceState(null, '', '/?social=people');
    show();
    await screen.findByText(T.NOT_WATCHING);
    expect(screen.queryByRole('button', {name: T.REMOVE})).toBeNull();
    expect(screen.queryByRole('textbox', {name: T.SEARCH_LABEL})).toBeNull();
  });
});
