// Whether a member is told they get no alerts from the vessel: by role and by their own entries,
// and the other people's list naming whose own entry it shows.

import {render, screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {mountOtherDestinations, vesselAs} from '../../testing/notifications_tab';
import type {NotifyEndpoint} from '../notify_endpoints';
import {AlertsOffNotice} from './AlertsOffNotice';

const push = (uid: string, categories: string[], label = 'This account'): NotifyEndpoint => ({
  id: `push:${uid}`,
  channel: 'push',
  address: uid,
  label,
  categories,
  verified: true,
  memberUid: uid,
});
/** An e-mail of the member's, ticked but not confirmed (so it receives nothing). */
const UNCONFIRMED: NotifyEndpoint = {
  id: 'email:bob@example.test',
  channel: 'email',
  address: 'bob@example.test',
  label: 'Me',
  categories: ['flood'],
  memberUid: 'bob',
};
const store = (list: NotifyEndpoint[]) => localStorage.setItem('sh_notify_endpoints', JSON.stringify(list));

const NO_ALERTS = '🔕 You get no alerts from this vessel until you turn them on.';

describe('the notice of no alerts', () => {
  it.each([
    ['a co-owner, who starts with them on', 'coowner', [], null],
    ['a member with none of their own', 'control', [], NO_ALERTS],
    ['a member whose app entry has nothing ticked', 'monitor', [push('bob', [])], NO_ALERTS],
    ['a member with one ticked', 'admin', [push('bob', ['flood'])], null],
    ['a member for whom only the owner’s entry is on', 'control', [push('ann', ['flood'])], NO_ALERTS],
    ['a member whose e-mail is ticked but not yet confirmed', 'monitor', [UNCONFIRMED], NO_ALERTS],
    [
      'a role that never receives alerts',
      'monitor_quiet',
      [push('bob', ['flood'])],
      "🔕 You're “Monitor, no notifications” on this vessel, so you can't receive its alerts.",
    ],
  ] as const)('for %s: %s', (_, role, list, told) => {
    vesselAs(role);
    store([...list]);
    const {container} = render(<AlertsOffNotice uid="bob" />);
    if (told === null) expect(container.childElementCount).toBe(0);
    else expect(screen.getByRole('status').textContent).toContain(told);
  });
});

describe('another member’s own entry in the other people’s list', () => {
  it('is named by whose it is, never as this account', () => {
    vesselAs('control');
    store([push('ann', ['flood', 'anchor']), push('bob', [])]);
    mountOtherDestinations({uid: 'bob', memberEmails: {ann: 'ann@example.test'}});
    const entry = screen.getByText('ann@example.test', {selector: 'strong'}).parentElement;
    expect(entry?.textContent).toBe('ann@example.testApp notification · ann@example.test’s account, not yours');
    expect(screen.queryByText(/this account/i)).toBeNull();
  });
});
