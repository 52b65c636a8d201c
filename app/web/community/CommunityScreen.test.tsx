import {act, render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {emitWindowEvent} from '../base/events';
import {cloud, layCommunityCloud, signInAs} from '../testing/community_bed';
import {communityState} from '../testing/fake_cloud/routes/community';
import {CommunityScreen} from './CommunityScreen';

const NOW = Date.now();

layCommunityCloud({
  signedIn: null,
  lay: () => {
    communityState(cloud).now = () => NOW;
    window.history.replaceState(null, '', '/');
  },
});

const show = () => render(<CommunityScreen cloud={{workerBase: cloud.origin}} />);

describe('the community frame', () => {
  it.each([
    ['?social=people', 'People'],
    ['?social=port/marina/x/deck', 'Home Port'],
    ['?social=nonsense', 'Home Port'],
    ['', 'Home Port'],
  ])('%s opens %s', (search, segment) => {
    signInAs('bob');
    window.history.replaceState(null, '', `/${search}`);
    show();
    expect(screen.getByRole('button', {name: segment}).getAttribute('aria-current')).toBe('page');
  });

  it.each([
    ['Home Port', 'Back to Home Port', 'Home Port'],
    ['Chats', 'Back to Chats', 'Chats'],
    ['People', 'Back to People', 'People'],
  ])('the map opened from %s says “%s” and returns there', async (from, back, to) => {
    signInAs('bob');
    const user = userEvent.setup();
    show();
    await user.click(screen.getByRole('button', {name: from}));
    await user.click(screen.getByRole('button', {name: 'Map'}));
    await user.click(screen.getByRole('button', {name: back}));
    expect(screen.getByRole('button', {name: to}).getAttribute('aria-current')).toBe('page');
  });

  it('the map opened by a link returns to the friends', async () => {
    signInAs('bob');
    window.history.replaceState(null, '', '/?social=map');
    const user = userEvent.setup();
    show();
    await user.click(screen.getByRole('button', {name: 'Back to friends'}));
    expect(screen.getByRole('button', {name: 'People'}).getAttribute('aria-current')).toBe('page');
  });

  it('moves with a history entry, follows navigate_social and drops the parameter on leaving', async () => {
    signInAs('bob');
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
