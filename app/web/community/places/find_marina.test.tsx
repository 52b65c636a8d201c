import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, expect, it} from 'vitest';

import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {CommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {FindMarina} from './HomePortSegment';

let cloud: FakeCloud;
let stopSession = () => {};
const vessel: CommunityVessel = {vid: 'v1', name: 'Tern', isDemo: false, uid: 'ann', can: () => true, isCoOwner: true};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  stopSession = provideCloudSession({uid: () => 'ann', idToken: async () => ACCOUNTS.ann.idToken});
});
afterEach(() => stopSession());

async function request(user: ReturnType<typeof userEvent.setup>, name: string) {
  render(
    <CommunityCloud.Provider value={{workerBase: cloud.origin}}>
      <FindMarina vessel={vessel} go={() => {}} />
    </CommunityCloud.Provider>,
  );
  await user.click(screen.getByRole('button', {name: 'My marina isn’t listed — request it'}));
  await user.type(screen.getByRole('textbox', {name: 'Marina name'}), name);
}

it('checks a marina request before sending it', async () => {
  const user = userEvent.setup();
  await request(user, 'Bay Marina');
  await user.click(screen.getByRole('button', {name: 'Send request'}));
  expect(screen.getByRole('status').textContent).toBe('Enter the city or the state / region, so we can find it.');
  expect(placesState(cloud).sent).toEqual([]);
  await user.type(screen.getByRole('textbox', {name: 'City'}), 'Newport');
  await user.click(screen.getByRole('button', {name: 'Send request'}));
  await screen.findByText('Request sent for Bay Marina. We’ll let you know when it’s on Saltwhistler.');
});

it.each([
  [{code: 'request_pending', error: 'pending'}, 'You’ve already requested this marina — it’s waiting for review.'],
  [{code: 'too_many_pending', error: 'too many'}, 'This vessel already has several requests waiting for review.'],
])('answers a 409 %j with %s', async (body, sentence) => {
  cloud.failNext('POST /api/docks/marinas/request', {status: 409, body});
  const user = userEvent.setup();
  await request(user, 'Bay Marina');
  await user.type(screen.getByRole('textbox', {name: 'City'}), 'Newport');
  await user.click(screen.getByRole('button', {name: 'Send request'}));
  await screen.findByText(sentence);
});

it('offers to join a marina that is already listed', async () => {
  cloud.failNext('POST /api/docks/marinas/request', {
    status: 409,
    body: {code: 'marina_listed', error: 'marina_listed', marinaId: 'm_bay'},
  });
  const user = userEvent.setup();
  await request(user, 'Bay Marina');
  await user.type(screen.getByRole('textbox', {name: 'City'}), 'Newport');
  await user.click(screen.getByRole('button', {name: 'Send request'}));
  await screen.findByText('Bay Marina is already on Saltwhistler — you can join it.');
  await user.click(screen.getByRole('button', {name: 'Join Bay Marina'}));
  await screen.findByText('Joined Bay Marina.');
  expect(placesState(cloud).sent.at(-1)).toEqual({op: 'marinas/join', body: {vid: 'v1', marinaId: 'm_bay'}});
});
