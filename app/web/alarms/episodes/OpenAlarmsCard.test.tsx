// The open episodes of the active vessel over the real feed of the fake cloud: only valid open
// records, newest first; "I’ve got it" posts ack and the cloud's change comes back live; the card
// follows a change of the active vessel.

import {act, fireEvent, render, screen, waitFor} from '@testing-library/react';
import type {ReactNode} from 'react';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {emitSettingsUpdated} from '../../base/events';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {FeedProvider} from '../../cloud/feed/FeedProvider';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {OpenAlarmsCard} from './OpenAlarmsCard';

let cloud: FakeCloud;
let options: CloudCallOptions;
const getIdToken = async () => ACCOUNTS.ann.idToken;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken};
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed('vehicles/v1', {allowedUsers: ['ann']});
  cloud.documents.seed('vehicles/v2', {allowedUsers: ['ann']});
  localStorage.setItem('lt_active_vehicle_id', 'v1');
});

const episode = (episodeId: string, startedAt: number, fields: Record<string, unknown> = {}) => ({
  episodeId,
  state: 'active',
  startedAt,
  ...fields,
});

function mount() {
  const wrapper = ({children}: {children: ReactNode}) => (
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken}>
      {children}
    </FeedProvider>
  );
  return render(<OpenAlarmsCard cloud={options} />, {wrapper});
}

const headlines = () => [...document.querySelectorAll('.episode strong')].map((e) => e.textContent);

describe('the open alarms', () => {
  it('list the valid open episodes of the vessel, newest first', async () => {
    const at = Date.parse('2025-06-01T10:00:00Z');
    const path = (id: string) => `vehicles/v1/alarmEpisodes/${id}`;
    cloud.documents.seed(path('flood'), episode('0123456789abcdef', at, {headline: 'Flood'}));
    cloud.documents.seed(
      path('zone'),
      episode('abcdef0123456789', at + 1000, {headline: 'Vessel moved', state: 'acknowledged'}),
    );
    cloud.documents.seed(path('short'), episode('0123456789abcde', at + 2000, {headline: 'Short id'}));
    cloud.documents.seed(path('caps'), episode('0123456789ABCDEF', at + 3000, {headline: 'Capitals'}));
    cloud.documents.seed(path('done'), episode('fedcba9876543210', at + 4000, {headline: 'Done', state: 'resolved'}));
    cloud.documents.seed('vehicles/v2/alarmEpisodes/other', episode('1111111111111111', at, {headline: 'Other boat'}));
    mount();
    expect(await screen.findByRole('heading', {name: 'Open alarms (2)'})).toBeTruthy();
    expect(headlines()).toEqual(['Vessel moved', 'Flood']);
  });

  it('show nothing while there are none', async () => {
    const {container} = mount();
    await waitFor(() => expect(cloud.feed.openSessions()).toHaveLength(1));
    await act(async () => {
      await cloud.feed.until(() => cloud.feed.received.some((frame) => JSON.stringify(frame).includes('vessel:v1')));
    });
    expect(container.childElementCount).toBe(0);
  });

  it('“I’ve got it” posts ack, and the acknowledgement comes back from the cloud', async () => {
    cloud.documents.seed(
      'vehicles/v1/alarmEpisodes/flood',
      episode('0123456789abcdef', Date.now(), {headline: 'Flood'}),
    );
    mount();
    fireEvent.click(await screen.findByRole('button', {name: 'I’ve got it'}));
    expect(await screen.findByText(/^Ann has it \(/)).toBeTruthy();
    expect(screen.queryByRole('button', {name: 'I’ve got it'})).toBeNull();
    expect(cloud.calls.filter((c) => c.path.startsWith('/api/alarms/')).map((c) => c.path)).toEqual([
      '/api/alarms/ack',
    ]);
    // Resolved, it leaves the open list.
    fireEvent.click(screen.getByRole('button', {name: 'Mark resolved'}));
    await waitFor(() => expect(screen.queryByRole('heading')).toBeNull());
  });

  it('follow the active vessel', async () => {
    cloud.documents.seed('vehicles/v2/alarmEpisodes/zone', episode('abcdef0123456789', 5, {headline: 'Vessel moved'}));
    mount();
    await waitFor(() => expect(cloud.feed.openSessions()).toHaveLength(1));
    expect(screen.queryByRole('heading')).toBeNull();
    act(() => {
      localStorage.setItem('lt_active_vehicle_id', 'v2');
      emitSettingsUpdated();
    });
    expect(await screen.findByRole('heading', {name: 'Open alarms (1)'})).toBeTruthy();
  });
});
