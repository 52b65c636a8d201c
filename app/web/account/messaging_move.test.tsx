// The once-per-account move of the member's destinations to the saved messaging channel: it waits
// for the account document and the vessel list, moves with the number's saved confirmation, tells
// the vessels it could not update, and runs once per signed-in account.

import {render, waitFor} from '@testing-library/react';
import {useEffect} from 'react';
import {afterAll, beforeAll, beforeEach, expect, it} from 'vitest';

import {FeedProvider} from '../cloud/feed/FeedProvider';
import {parseNotifyEndpoints} from '../settings/notify_endpoints';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {
  type MessagingMoveOptions,
  type MessagingMoveOutcome,
  resetMessagingMoves,
  startMessagingMove,
} from './messaging_move';

const NUMBER = '+15551234567';
let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  resetMessagingMoves();
});

const own = (channel: string, categories: string[], verified = false) => ({
  id: `${channel}:${NUMBER}`,
  channel,
  address: NUMBER,
  label: 'Ann',
  categories,
  verified,
  memberUid: 'ann',
});

function seedVessels() {
  const endpoints = JSON.stringify([own('sms', ['flood'], true), own('whatsapp', ['battery'])]);
  // On the second boat Ann may change only her own alert categories: the cloud refuses the move.
  for (const [vid, role] of [
    ['v_owl00001', 'coowner'],
    ['v_gull0001', 'control'],
  ]) {
    cloud.documents.seed(`vehicles/${vid}`, {
      allowedUsers: ['bob', 'ann'],
      owner: 'bob',
      members: {bob: {role: 'coowner'}, ann: {role}},
      sh_notify_endpoints: endpoints,
    });
  }
}

const endpointsOn = (vid: string) =>
  parseNotifyEndpoints(String(cloud.documents.read('ann', `vehicles/${vid}`)?.sh_notify_endpoints));

const getIdToken = async () => ACCOUNTS.ann.idToken;

function Service({options}: {options: Omit<MessagingMoveOptions, 'cloud'>}) {
  useEffect(() => startMessagingMove('ann', {...options, cloud: {workerBase: cloud.origin, getIdToken}}), [options]);
  return null;
}

/** The signed-in app with the service running, as the shell starts it. */
const run = (options: Omit<MessagingMoveOptions, 'cloud'>) =>
  render(
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken}>
      <Service options={options} />
    </FeedProvider>,
  );

it('moves to the saved channel with the saved confirmation once both have loaded, and only once', async () => {
  seedVessels();
  cloud.documents.seed('users/ann', {contact: {mobile: NUMBER, messaging: 'whatsapp', verified: {mobile: true}}});
  const logged: string[][] = [];
  const results: MessagingMoveOutcome[] = [];
  const first = run({log: (...line) => logged.push(line), done: (result) => results.push(result)});
  await waitFor(() => expect(results).toHaveLength(1));
  expect(results[0]).toMatchObject({ran: {moved: ['v_owl00001'], failed: [{vid: 'v_gull0001'}]}});
  expect(logged.map(([message, vid]) => [message, vid])).toEqual([
    ['[transport cleanup] could not move the messaging entry on', 'v_gull0001'],
  ]);
  const moved = endpointsOn('v_owl00001');
  expect(moved).toEqual([expect.objectContaining({id: `whatsapp:${NUMBER}`, channel: 'whatsapp', verified: true})]);
  expect([...(moved[0]?.categories ?? [])].sort()).toEqual(['battery', 'flood']);
  first.unmount();

  // The same account signed in again in this session of the app: nothing more is asked.
  const calls = cloud.calls.length;
  run({log: (...line) => logged.push(line), done: (result) => results.push(result)});
  expect(results[1]).toEqual({skipped: 'moved before'});
  expect(cloud.calls.slice(calls)).toEqual([]);
  expect(logged).toHaveLength(1);
});

it('leaves the destinations alone for an account that never chose a channel', async () => {
  seedVessels();
  cloud.documents.seed('users/ann', {contact: {mobile: NUMBER, verified: {mobile: true}}});
  const before = endpointsOn('v_owl00001');
  const results: MessagingMoveOutcome[] = [];
  run({done: (result) => results.push(result)});
  await waitFor(() => expect(results).toEqual([{skipped: 'no channel chosen'}]));
  expect(endpointsOn('v_owl00001')).toEqual(before);
});
