// A place's board over the fake cloud's feed: the posts in their order with their headings and the
// "new since you looked" line, the marina's upcoming events, posting (as a notice for an admin),
// removing after a second ask, and who may do what.

import {screen, waitFor, within} from '@testing-library/react';
import {afterEach, beforeEach, describe, expect, it} from 'vitest';

import type {JsonRecord} from '../../base/json';
import {bayDock, bayMarina, cloud, layHomePortCloud, mountPlace, TERN} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {forgetBlocks} from '../messaging/block_set';
import {seenKey} from './use_places';

layHomePortCloud();
// The blocks are held for the whole page: each test reads its own.
beforeEach(() => forgetBlocks());
afterEach(() => forgetBlocks());

const HOUR = 3600_000;
const bay = bayMarina({vehicleIds: ['v1', 'v2'], adminVids: ['v2']});
const asAdmin = bayMarina({vehicleIds: ['v1', 'v2'], adminVids: ['v1']});

const seedPost = (id: string, hoursAgo: number, data: JsonRecord, board = 'marinas/m1') =>
  cloud.documents.seed(`${board}/posts/${id}`, {
    kind: 'post',
    authorVehicleId: 'v2',
    authorUid: 'bob',
    vesselName: 'Petrel',
    createdAt: Date.now() - hoursAgo * HOUR,
    ...data,
  });

const items = () => within(screen.getByRole('list')).queryAllByRole('listitem');
const firstLines = () => items().map((li) => li.querySelector('p:not(.community-separator)')?.textContent ?? '');
const itemOf = (text: string) => screen.getByText(text).closest('li') as HTMLElement;

describe('the board', () => {
  it('puts urgent and pinned posts and fresh notices on top, and marks where the user last looked', async () => {
    seedPost('old', 100, {body: 'Old news'});
    seedPost('p2', 3, {body: 'Fish are biting'});
    seedPost('a1', 0.5, {kind: 'arrival', body: 'Petrel arrived'});
    seedPost('n2', 2, {kind: 'notice', body: 'Water off at noon', vesselName: 'Skua'});
    seedPost('p1', 5, {body: 'Pinned rules', pinned: true});
    seedPost('n1', 1, {kind: 'notice', urgent: true, body: 'Storm tonight'});
    localStorage.setItem(seenKey('marina', 'm1'), String(Date.now() - 4 * HOUR));
    mountPlace(bay, 'board');
    await waitFor(() => expect(items()).toHaveLength(6));
    const lines = firstLines();
    expect(lines[0]).toBe('🚨 Urgent from Bay');
    expect(lines[1]).toMatch(/^Petrel · /);
    expect(lines[2]).toMatch(/^📢 Bay · Skua · /);
    expect(lines[3]).toMatch(/^⚓ Petrel arrived · /);
    expect(lines[4]).toMatch(/^Petrel · /);
    expect(lines[5]).toMatch(/^Petrel · /);
    expect(items().map((li) => li.querySelector('.community-text')?.textContent ?? null)).toEqual([
      'Storm tonight',
      'Pinned rules',
      'Water off at noon',
      null,
      'Fish are biting',
      'Old news',
    ]);
    expect(items().map((li) => li.classList.contains('community-notice'))).toEqual([
      true,
      false,
      true,
      false,
      false,
      false,
    ]);
    const separators = screen.getAllByText('new since you looked');
    expect(separators.map((p) => p.closest('li'))).toEqual([itemOf('Old news')]);
  });

  it('leaves out what a blocked vessel posted, unless it is urgent', async () => {
    cloud.documents.seed('vehicles/v1/messagingBlocks/v9', {blockedAt: 1});
    seedPost('b1', 1, {body: 'Buy my boat', authorVehicleId: 'v9', authorUid: 'eve'});
    seedPost('b2', 1, {kind: 'notice', urgent: true, body: 'Fire on B dock', authorVehicleId: 'v9', authorUid: 'eve'});
    seedPost('p1', 2, {body: 'Fish are biting'});
    mountPlace(bay, 'board');
    await screen.findByText('Fish are biting');
    await waitFor(() => expect(screen.queryByText('Buy my boat')).toBeNull());
    expect(screen.getByText('Fire on B dock')).toBeTruthy();
  });

  it('an empty board says so', async () => {
    mountPlace(bay, 'board');
    expect(screen.getByText('Nothing on the board yet.')).toBeTruthy();
  });

  it('shows the marina’s upcoming events above the posts, and an event’s post as its card', async () => {
    cloud.documents.seed('marinas/m1/events/e1', {title: 'BBQ', startAt: Date.now() + 2 * HOUR});
    cloud.documents.seed('marinas/m1/events/e2', {title: 'Swap meet', startAt: Date.now() + 26 * HOUR});
    cloud.documents.seed('marinas/m1/events/e3', {title: 'Regatta', startAt: Date.now() + HOUR, cancelledAt: 5});
    seedPost('ev', 1, {kind: 'event', eventId: 'e2', body: 'Swap meet tomorrow'});
    mountPlace(bay, 'board');
    const upcoming = await screen.findByRole('region', {name: 'Upcoming at Bay'});
    await waitFor(() =>
      expect(
        within(upcoming)
          .getAllByRole('heading', {level: 4})
          .map((h) => h.textContent),
      ).toEqual(['📅 BBQ', '📅 Swap meet']),
    );
    await waitFor(() => expect(within(items()[0] as HTMLElement).getByText('📅 Swap meet')).toBeTruthy());
    expect(screen.queryByText('Swap meet tomorrow')).toBeNull();
  });
});

describe('posting', () => {
  it.each([
    ['a member', bay, false, 'post'],
    ['an admin', asAdmin, false, 'post'],
    ['an admin as a notice', asAdmin, true, 'notice'],
  ] as const)('%s posts, counting the characters, and the post lands on the board', async (_, place, notice, kind) => {
    const {user} = mountPlace(place, 'board');
    const box = screen.getByRole('textbox', {name: 'Post to Bay…'});
    const send = screen.getByRole('button', {name: 'Post'}) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    await user.type(box, '  Hello  ');
    expect(screen.getByText('9/1000')).toBeTruthy();
    if (notice) await user.click(screen.getByRole('checkbox', {name: /Post as a notice/}));
    await user.click(send);
    await screen.findByText('Hello');
    expect((box as HTMLTextAreaElement).value).toBe('');
    expect(placesState(cloud).sent).toEqual([
      {op: 'post', body: {vid: 'v1', placeKind: 'marina', kind, body: 'Hello', marinaId: 'm1'}},
    ]);
  });

  it.each([
    ['an admin', true, asAdmin],
    ['a member', false, bay],
  ])('%s may post a notice, said to come from the place: %s', (_, may, place) => {
    mountPlace(place, 'board');
    expect(screen.queryByRole('checkbox', {name: /Post as a notice/}) !== null).toBe(may);
    expect(screen.queryByText('A notice is shown as coming from Bay, not from your vessel.') !== null).toBe(may);
  });

  it('a dock’s board takes the dock’s posts', async () => {
    const dock = bayDock();
    seedPost('d', 1, {body: 'Dock party'}, 'docks/d1');
    const {user} = mountPlace(dock, 'board');
    await screen.findByText('Dock party');
    await user.type(screen.getByRole('textbox', {name: 'Post to Bay · A dock…'}), 'Lines doubled');
    await user.click(screen.getByRole('button', {name: 'Post'}));
    await screen.findByText('Lines doubled');
    expect(placesState(cloud).sent.map((s) => s.body)).toEqual([
      {vid: 'v1', placeKind: 'dock', kind: 'post', body: 'Lines doubled', dockId: 'd1'},
    ]);
  });

  it('a post the service refuses says so and keeps the draft', async () => {
    cloud.failNext('POST /api/docks/post', {status: 500, body: {error: 'boom'}});
    const {user} = mountPlace(bay, 'board');
    const box = screen.getByRole('textbox', {name: 'Post to Bay…'});
    await user.type(box, 'Hello');
    await user.click(screen.getByRole('button', {name: 'Post'}));
    expect((await screen.findByRole('status')).textContent).toBe('Could not post.');
    expect((box as HTMLTextAreaElement).value).toBe('Hello');
  });

  it.each([
    ['the demo vessel', {...TERN, vid: 'demo', isDemo: true}],
    ['no vessel', {...TERN, vid: ''}],
  ])('%s cannot post', (_, vessel) => {
    mountPlace(bay, 'board', {vessel});
    expect(screen.queryByRole('textbox')).toBeNull();
  });
});

describe('removing and reporting', () => {
  it('the vessel removes its own post after a second ask; it reports others’ and removes none of them', async () => {
    seedPost('mine', 1, {body: 'My old post', authorVehicleId: 'v1', authorUid: 'ann'});
    seedPost('theirs', 2, {body: 'Their post'});
    const {user} = mountPlace(bay, 'board');
    await screen.findByText('Their post');
    const theirs = itemOf('Their post');
    expect(within(theirs).queryByRole('button', {name: 'Remove'})).toBeNull();
    expect(within(theirs).getByRole('button', {name: 'Report'})).toBeTruthy();
    const mine = itemOf('My old post');
    expect(within(mine).queryByRole('button', {name: 'Report'})).toBeNull();

    await user.click(within(mine).getByRole('button', {name: 'Remove'}));
    const ask = within(mine).getByRole('alertdialog', {name: 'Remove for everyone?'});
    expect(ask.textContent).toMatch(/^Remove for everyone\? This removes the post for everyone/);
    await user.click(within(ask).getByRole('button', {name: 'Remove'}));
    await waitFor(() => expect(screen.queryByText('My old post')).toBeNull());
    expect(placesState(cloud).sent).toEqual([
      {op: 'post-remove', body: {vid: 'v1', placeKind: 'marina', postId: 'mine', marinaId: 'm1'}},
    ]);
  });

  it('an admin removes anyone’s post; a refusal reads as the service gave it', async () => {
    seedPost('theirs', 2, {body: 'Their post'});
    cloud.failNext('POST /api/docks/post-remove', {status: 403, body: {error: 'Only admins remove posts.'}});
    const {user} = mountPlace(asAdmin, 'board');
    await screen.findByText('Their post');
    await user.click(within(itemOf('Their post')).getByRole('button', {name: 'Remove'}));
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', {name: 'Remove'}));
    expect((await screen.findByRole('status')).textContent).toBe('Only admins remove posts.');
    expect(screen.getByText('Their post')).toBeTruthy();
  });
});
