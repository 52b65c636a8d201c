import {act, render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {emitWindowEvent} from '../base/events';
import {provideCloudSession} from '../cloud/session';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {communityState} from '../testing/fake_cloud/routes/community';
import {FakeCloud} from '../testing/fake_cloud/server';
import {CommunityScreen} from './CommunityScreen';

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

function signIn(who: 'ann' | 'bob') {
  stopSession = provideCloudSession({uid: () => who, idToken: async () => ACCOUNTS[who].idToken});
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
