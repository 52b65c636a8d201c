// The support activity at the end of a hub's card, read from the fake cloud's support routes.

import {render, screen, waitFor} from '@testing-library/react';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {supportArea} from '../../testing/fake_cloud/routes/support';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {SupportActivityList} from './SupportActivityList';

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());

const NOW = Date.UTC(2026, 11, 16, 12, 0, 0);
const options = () => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken});
const activityReads = () => cloud.calls.filter((call) => call.path.startsWith('/api/support/activity'));
const list = (deviceId = 'hub_1') => (
  <SupportActivityList deviceKind="hub" deviceId={deviceId} cloud={options()} now={() => NOW} />
);

describe('SupportActivityList', () => {
  it("lists this hub's entries newest first with the time since each, skipping malformed ones", async () => {
    supportArea(cloud).activity = [
      {kind: 'probe', at: NOW - 90 * 60000, text: 'Read the router status', deviceKind: 'hub', deviceId: 'hub_1'},
      {kind: 'session', at: NOW - 30000, text: 'Session opened', deviceKind: 'hub', deviceId: 'hub_1'},
      {kind: 'session', at: NOW - 3 * 86400000, text: 'Session ended', deviceKind: 'hub', deviceId: 'hub_1'},
      {kind: '', at: NOW, text: 'no kind', deviceKind: 'hub', deviceId: 'hub_1'},
      {kind: 'probe', at: 'yesterday', text: 'no time', deviceKind: 'hub', deviceId: 'hub_1'},
      {kind: 'probe', at: NOW, text: 'Another hub', deviceKind: 'hub', deviceId: 'hub_2'},
    ];
    render(list());
    const section = await screen.findByRole('region', {name: 'Support access'});
    const rows = [...section.querySelectorAll('li')];
    expect(rows.map((row) => row.textContent)).toEqual([
      'Session opened 1 min ago',
      'Read the router status 2 h ago',
      'Session ended 3 d ago',
    ]);
    expect(rows[1]?.querySelector('span')?.getAttribute('title')).toBe(new Date(NOW - 90 * 60000).toLocaleString());
  });

  it('says so when support never had access', async () => {
    render(list());
    expect(await screen.findByText('No support access yet.')).toBeTruthy();
  });

  it('draws nothing when the read fails', async () => {
    cloud.failNext('GET /api/support/activity', {status: 500, body: {error: 'down'}});
    const {container} = render(list());
    await waitFor(() => expect(activityReads()).toHaveLength(1));
    // The answer is in; give React the turn it needs to draw what it would draw.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(container.textContent).toBe('');
  });

  it('reads once per device', async () => {
    supportArea(cloud).activity = [
      {kind: 'probe', at: NOW, text: 'Checked hub 2', deviceKind: 'hub', deviceId: 'hub_2'},
    ];
    const view = render(list());
    await screen.findByText('No support access yet.');
    view.rerender(list());
    view.rerender(list('hub_2'));
    expect(await screen.findByText('Checked hub 2')).toBeTruthy();
    expect(activityReads()).toHaveLength(2);
  });
});
