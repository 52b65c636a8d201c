// The vessel chooser's list states over the real feed of the fake cloud: loading, the failure with
// "Retry" and "Sign out", and recovery.

import {cleanup, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, expect, it} from 'vitest';

import {FakeCloud} from '../testing/fake_cloud/server';
import {renderPage, stopPages} from '../testing/page_session';

let cloud: FakeCloud;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  localStorage.setItem('lt_data_owner_uid', 'ann');
});
afterEach(stopPages);

const FAILED = 'We couldn’t load your boats from the cloud.';

it('says the boats could not be loaded, and after "Retry" loads them', async () => {
  cloud.documents.seed('vehicles/v1', {name: 'Sea Owl', allowedUsers: ['bob']});
  cloud.feed.failSubscriptions('user', 'internal');
  renderPage(cloud, {signedIn: 'ann'});
  expect(await screen.findByText(FAILED)).toBeTruthy();
  expect(screen.getByRole('button', {name: 'Sign out'})).toBeTruthy();

  await userEvent.setup().click(screen.getByRole('button', {name: 'Retry'}));
  // The list loads again, and the vessel sync resolves the start as soon as it has the list and
  // the account document (the 10 s wait is only for a cloud that never says).
  expect(await screen.findByText("You're signed in. How do you want to start?")).toBeTruthy();
  expect(screen.queryByText(FAILED)).toBeNull();
  const subs = cloud.feed.received.filter((r) => r.frame.t === 'sub' && r.frame.topic === 'user');
  expect(subs.length).toBeGreaterThanOrEqual(2);
});

it('signs out from the failure, and the page that starts afterwards keeps no feed cache but the client id', async () => {
  cloud.feed.failSubscriptions('user', 'internal');
  const {reload, signIn} = renderPage(cloud, {signedIn: 'ann'});
  expect(await screen.findByText(FAILED)).toBeTruthy();
  const clientId = localStorage.getItem('sw.feed.clientId');
  expect(clientId).not.toBeNull();
  // What an earlier session of the account left in the cache.
  localStorage.setItem('sw.feed.v1.ann.user', JSON.stringify({epoch: 'e0', seq: 0, docs: []}));

  await userEvent.setup().click(screen.getByRole('button', {name: 'Sign out'}));
  await waitFor(() => expect(reload).toHaveBeenCalledOnce());
  expect(signIn.currentUser()).toBeNull();

  // The reload: the page starts again with nobody signed in.
  stopPages();
  cleanup();
  renderPage(cloud);
  await screen.findByRole('heading', {name: 'Saltwhistler Login'});
  expect(Object.keys(localStorage).filter((key) => key.startsWith('sw.feed.v1.'))).toEqual([]);
  expect(localStorage.getItem('sw.feed.clientId')).toBe(clientId);
});
