// Finding the vessel's marina: joining one with its code, requesting one that is not listed, with
// its checks and the service's refusals, and joining one that already is.

import {screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';
import {cloud, layHomePortCloud, mountHomePort, TERN as vessel} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {FindMarina} from './HomePortSegment';

layHomePortCloud();

describe('joining a marina with its code', () => {
  it('sends the code in capitals and says so', async () => {
    const user = userEvent.setup();
    mountHomePort(<FindMarina vessel={vessel} go={() => {}} />);
    const field = screen.getByRole('textbox', {name: 'Or join with a code'}) as HTMLInputElement;
    expect(field.placeholder).toBe('AB12');
    await user.type(field, 'ab12');
    await user.click(screen.getByRole('button', {name: 'Join'}));
    expect((await screen.findByRole('status')).textContent).toBe('Joined the marina.');
    expect(placesState(cloud).sent).toEqual([{op: 'marinas/join', body: {vid: 'v1', code: 'AB12'}}]);
  });

  it.each([
    ['the demo vessel', {...vessel, vid: 'demo', isDemo: true}],
    ['no vessel', {...vessel, vid: ''}],
  ])('%s cannot join', async (_, who) => {
    const user = userEvent.setup();
    mountHomePort(<FindMarina vessel={who} go={() => {}} />);
    await user.type(screen.getByRole('textbox', {name: 'Or join with a code'}), 'AB12');
    expect((screen.getByRole('button', {name: 'Join'}) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    [{status: 404, body: {error: 'No marina has that code.'}}, 'No marina has that code.'],
    [{status: 500, body: {}}, 'Failed (500)'],
  ])('a refused join %j reads %s', async (answer, sentence) => {
    cloud.failNext('POST /api/docks/marinas/join', answer);
    const user = userEvent.setup();
    mountHomePort(<FindMarina vessel={vessel} go={() => {}} />);
    await user.type(screen.getByRole('textbox', {name: 'Or join with a code'}), 'AB12');
    await user.click(screen.getByRole('button', {name: 'Join'}));
    expect((await screen.findByRole('status')).textContent).toBe(sentence);
  });

  it('a marina not yet listed opens the marina request instead', async () => {
    cloud.failNext('POST /api/docks/marinas/join', {
      status: 403,
      body: {code: 'marina_not_listed', error: 'marina_not_listed'},
    });
    const user = userEvent.setup();
    mountHomePort(<FindMarina vessel={vessel} go={() => {}} />);
    await user.type(screen.getByRole('textbox', {name: 'Or join with a code'}), 'AB12');
    await user.click(screen.getByRole('button', {name: 'Join'}));
    expect(await screen.findByRole('heading', {name: 'Request a marina'})).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
  });
});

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
  [
    {code: 'too_many_pending', error: 'This vessel has 3 marina requests waiting — wait until one is reviewed.'},
    'This vessel has 3 marina requests waiting — wait until one is reviewed.',
  ],
  [{code: 'too_many_pending'}, 'This vessel already has several requests waiting for review.'],
  [
    {code: 'too_many_pending', error: 'too_many_pending'},
    'This vessel already has several requests waiting for review.',
  ],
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
