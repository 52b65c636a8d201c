// My requests and My stays over the real feed of the fake cloud: the marina's live records move a
// listed request or stay on, and another vessel's records stay out.

import {screen, waitFor} from '@testing-library/react';
import {beforeEach, describe, expect, it} from 'vitest';
import {
  cloud,
  layHomePortCloud,
  mountHomePort as mount,
  PUMP_OUT_AT_BAY,
  TERN as vessel,
} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {MyRequests} from './MyRequests';
import {MyStays} from './MyStays';

layHomePortCloud();
// Ann is crew of two boats: the records of her other boat stay out of this one's lists.
beforeEach(() => cloud.documents.seed('vehicles/v2', {allowedUsers: ['ann']}));

const chips = () => screen.getAllByText((_, el) => el?.classList.contains('status-chip') ?? false);

describe('my requests', () => {
  beforeEach(() => {
    placesState(cloud).requests = [{...PUMP_OUT_AT_BAY}];
  });

  it('follows the marina’s live record, keeping the listed marina name, and leaves other boats out', async () => {
    cloud.documents.seed('marinas/m1', {name: 'Bay'});
    cloud.documents.seed('marinas/m1/serviceRequests/r1', {
      vid: 'v1',
      kind: 'pump_out',
      kindLabel: 'Pump-out',
      status: 'scheduled',
      scheduledAt: Date.now() + 3600_000,
      createdAt: 1,
    });
    cloud.documents.seed('marinas/m1/serviceRequests/r9', {vid: 'v2', kindLabel: 'Laundry', status: 'new'});
    mount(<MyRequests vessel={vessel} go={() => {}} focus={null} />);
    await waitFor(() => expect(chips().map((c) => c.textContent)).toEqual(['Scheduled']));
    expect(screen.getByText('Pump-out · Bay')).toBeTruthy();
    expect(screen.queryByText(/Laundry/)).toBeNull();

    cloud.documents.write('marinas/m1/serviceRequests/r1', {
      vid: 'v1',
      kindLabel: 'Pump-out',
      status: 'done',
      createdAt: 1,
      closedAt: 2,
    });
    await waitFor(() => expect(chips().map((c) => c.textContent)).toEqual(['Done']));
    expect(screen.queryByRole('button', {name: 'Cancel'})).toBeNull();
  });
});

describe('my stays', () => {
  it('shows the marina’s confirmation, with its slip, over a listed request', async () => {
    placesState(cloud).stays = [
      {id: 's1', marinaId: 'm1', marinaName: 'Bay', arrive: '2030-06-03', depart: '2030-06-07', state: 'requested'},
    ];
    cloud.documents.seed('marinas/m1', {name: 'Bay'});
    cloud.documents.seed('marinas/m1/stays/s1', {
      vid: 'v1',
      arrive: '2030-06-03',
      depart: '2030-06-07',
      state: 'confirmed',
      slipLabel: 'B12',
    });
    cloud.documents.seed('marinas/m1/stays/s2', {vid: 'v2', arrive: '2030-06-01', depart: '2030-06-02'});
    mount(<MyStays vessel={vessel} go={() => {}} now={() => new Date('2030-05-01T12:00').getTime()} />);
    await waitFor(() => expect(chips().map((c) => c.textContent)).toEqual(['Confirmed · slip B12']));
    expect(screen.getByText('⚓ Bay')).toBeTruthy();
  });
});
