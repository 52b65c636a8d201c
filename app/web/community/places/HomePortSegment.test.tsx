// Finding the vessel's marina: requesting one that is not listed, with its checks and the
// service's refusals, and joining one that already is.

import {screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {expect, it} from 'vitest';
import {cloud, layHomePortCloud, mountHomePort, TERN as vessel} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {FindMarina} from './HomePortSegment';

layHomePortCloud();

async function request(user: ReturnType<typeof userEvent.setup>, name: string) {
  mountHomePort(<FindMarina vessel={vessel} go={() => {}} />);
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
