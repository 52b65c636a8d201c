// The hub-served copy's start: what a longer-lived sign-in left goes, and the local account data
// goes too unless another tab of the origin is signed in; elsewhere nothing is touched.

import {afterEach, beforeEach, expect, it} from 'vitest';

import {answerHubPings, HUB_COPY_CHANNEL, prepareHubServedCopy} from './hub_copy';

const AUTH_KEY = 'firebase:authUser:AIzaKey:[DEFAULT]';
const stops: (() => void)[] = [];

beforeEach(() => {
  localStorage.setItem(AUTH_KEY, '{"uid":"ann"}');
  localStorage.setItem('lt_data_owner_uid', 'ann');
  localStorage.setItem('lt_vehicles', '[{"id":"v1"}]');
  localStorage.setItem('lt_unit', 'metric');
});
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
});

it('does nothing outside the hub-served copy', async () => {
  expect(await prepareHubServedCopy(10)).toBe(false);
  expect(localStorage.getItem(AUTH_KEY)).not.toBeNull();
  expect(localStorage.getItem('lt_vehicles')).not.toBeNull();
});

it("drops a kept sign-in and, with no other tab signed in, the account's data", async () => {
  window.__SW_HUB_SERVED__ = true;
  expect(await prepareHubServedCopy(50)).toBe(false);
  expect(localStorage.getItem(AUTH_KEY)).toBeNull();
  expect(localStorage.getItem('lt_vehicles')).toBeNull();
  expect(localStorage.getItem('lt_data_owner_uid')).toBeNull();
  expect(localStorage.getItem('lt_unit')).toBe('metric');
});

it("keeps the account's data while another tab is signed in, and a tab answers only while it is", async () => {
  window.__SW_HUB_SERVED__ = true;
  // Another tab: its own module instance is another channel object on the same name.
  let signedIn: string | null = null;
  const other = new BroadcastChannel(HUB_COPY_CHANNEL);
  other.onmessage = (event) => {
    if (event.data?.type === 'ping' && signedIn) {
      other.postMessage({type: 'pong', from: 'other-tab', id: event.data.id, signedIn: true, uid: signedIn});
    }
  };
  stops.push(() => other.close());
  expect(await prepareHubServedCopy(100)).toBe(false);

  localStorage.setItem('lt_vehicles', '[{"id":"v1"}]');
  signedIn = 'ann';
  expect(await prepareHubServedCopy(2000)).toBe(true);
  expect(localStorage.getItem('lt_vehicles')).not.toBeNull();

  // This tab answers the others' pings while its user is signed in.
  let user: string | null = 'bob';
  stops.push(answerHubPings(() => user));
  const asker = new BroadcastChannel(HUB_COPY_CHANNEL);
  stops.push(() => asker.close());
  const pongs: unknown[] = [];
  asker.onmessage = (event) => event.data?.type === 'pong' && pongs.push(event.data);
  asker.postMessage({type: 'ping', from: 'asker', id: 'p1'});
  await expect.poll(() => pongs).toContainEqual(expect.objectContaining({id: 'p1', signedIn: true, uid: 'bob'}));
  user = null;
  pongs.length = 0;
  asker.postMessage({type: 'ping', from: 'asker', id: 'p2'});
  await new Promise((resolve) => setTimeout(resolve, 100));
  expect(pongs.filter((p) => (p as {uid?: string}).uid === 'bob')).toEqual([]);
});
