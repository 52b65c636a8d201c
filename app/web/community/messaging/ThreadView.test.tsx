// One conversation over the fake cloud's feed: its messages day by day, the read mark, sending with
// the thread's kind, the other person's photo in a direct message, hiding, muting, the vessel's
// crew thread before anyone wrote in it and once it came into being, blocked senders, and the
// error lines of each refused call.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import type {JsonRecord} from '../../base/json';
import {
  chatsVessel,
  cloud,
  layChatsCloud,
  mountChats,
  NOW,
  received,
  seedMessage,
  seedThread,
} from '../../testing/community_chats';
import {profilesState} from '../../testing/fake_cloud/routes/profiles';
import {standInObjectUrls} from '../../testing/object_urls';

layChatsCloud();
const {blobs} = standInObjectUrls();

const DAY = 24 * 3600_000;
const at = (threadId: string) => ({segment: 'chats', page: 'thread', threadId}) as const;
const OSPREY = {kind: 'vessel', vehicleIds: ['v1', 'v9'], names: {v9: 'Osprey'}, lastMessageAt: NOW - 1000};
const timeOf = (t: number) => new Date(t).toLocaleTimeString([], {timeStyle: 'short'});

async function typeAndSend(user: ReturnType<typeof mountChats>['user'], text: string) {
  await user.type(screen.getByRole('textbox', {name: 'Message'}), text);
  await user.click(screen.getByRole('button', {name: 'Send'}));
}

describe('a conversation', () => {
  it('shows its messages day by day, marks each new one read, and shows what was sent', async () => {
    seedThread('t_v1_v9', OSPREY);
    seedMessage('t_v1_v9', 'm1', {
      authorUid: 'bob',
      authorVehicleId: 'v9',
      vesselName: 'Osprey',
      userName: 'Bob',
      text: 'Ahoy',
      sentAt: NOW - DAY,
    });
    seedMessage('t_v1_v9', 'm2', {
      authorUid: 'ann',
      authorVehicleId: 'v1',
      vesselName: 'Tern',
      text: 'Hello',
      sentAt: NOW - 1000,
    });
    const {user} = mountChats(at('t_v1_v9'));

    expect((await screen.findByRole('heading', {level: 2})).textContent).toBe('Osprey');
    await screen.findByText('Hello');
    const items = screen.getAllByRole('listitem');
    expect(items.map((item) => item.querySelector('h4')?.textContent ?? null)).toEqual([
      new Date(NOW - DAY).toLocaleDateString(),
      new Date(NOW - 1000).toLocaleDateString(),
    ]);
    expect(within(items[0] as HTMLElement).getByText(`Osprey (Bob) · ${timeOf(NOW - DAY)}`)).toBeTruthy();
    expect(within(items[1] as HTMLElement).getByText(`Tern · ${timeOf(NOW - 1000)}`)).toBeTruthy();
    // Only someone else's message can be reported; every message can be hidden.
    expect(within(items[0] as HTMLElement).getByRole('button', {name: 'Report'})).toBeTruthy();
    expect(within(items[1] as HTMLElement).queryByRole('button', {name: 'Report'})).toBeNull();
    expect(within(items[1] as HTMLElement).getByRole('button', {name: 'Hide'}).title).toBe(
      "Hide this message from your view. It stays in everyone else's.",
    );
    await waitFor(() => expect(received('read')).toEqual([{threadId: 't_v1_v9', lastMessageAt: NOW - 1000}]));

    await typeAndSend(user, 'On our way');
    await screen.findByText('On our way');
    expect(received('send')).toEqual([{vid: 'v1', kind: 'vessel', targetVehicleId: 'v9', text: 'On our way'}]);
    expect((screen.getByRole('textbox', {name: 'Message'}) as HTMLTextAreaElement).value).toBe('');
    await waitFor(() => expect(received('read')).toHaveLength(2));
    expect(received('read')[1]).toEqual({threadId: 't_v1_v9', lastMessageAt: NOW});
  });

  it.each<[string, JsonRecord, string[], string[], JsonRecord]>([
    ['vessel', OSPREY, ['Report…', 'Block…'], ['👥 Members (2)'], {kind: 'vessel', targetVehicleId: 'v9'}],
    [
      'dm',
      {kind: 'dm', vehicleIds: ['v1', 'v9'], userIds: ['ann', 'bob'], names: {bob: 'Bob'}},
      ['Report…'],
      ['Block…'],
      {kind: 'dm', targetUid: 'bob', targetVehicleId: 'v9'},
    ],
    [
      'group',
      {kind: 'group', title: 'Raft-up', vehicleIds: ['v1', 'v9', 'v7'], invitedVids: ['v7']},
      ['👥 Members (2)'],
      ['Report…', 'Block…'],
      {kind: 'group', threadId: 't1'},
    ],
  ])('a %s conversation offers its own actions and sends with its kind', async (_, data, shown, hidden, target) => {
    seedThread('t1', data);
    const {user} = mountChats(at('t1'));
    await screen.findByText('No messages yet.');
    for (const name of shown) expect(screen.getByRole('button', {name})).toBeTruthy();
    for (const name of hidden) expect(screen.queryByRole('button', {name})).toBeNull();
    await typeAndSend(user, 'hi');
    await waitFor(() => expect(received('send')).toEqual([{vid: 'v1', ...target, text: 'hi'}]));
  });

  it.each([
    ['a direct message with bob shows his photo', {kind: 'dm', userIds: ['ann', 'bob'], names: {bob: 'Bob'}}, true],
    ['a direct message with eve, who has none, shows none', {kind: 'dm', userIds: ['ann', 'eve']}, false],
    ['a vessel conversation shows no person’s photo', {...OSPREY, userIds: ['ann', 'bob']}, false],
  ])('%s in its header', async (_, data, shown) => {
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9]);
    profilesState(cloud).personPhotos.set('bob', {contentType: 'image/jpeg', bytes: jpeg});
    seedThread('t1', {vehicleIds: ['v1', 'v9'], ...data});
    mountChats(at('t1'));
    await screen.findByText('No messages yet.');
    const header = screen.getByRole('heading', {level: 2}).parentElement as HTMLElement;
    if (shown) {
      const img = await waitFor(() => {
        const found = header.querySelector('img');
        expect(found).not.toBeNull();
        return found as HTMLImageElement;
      });
      expect(img.alt).toBe('');
      expect(new Uint8Array(await (blobs.get(img.getAttribute('src') ?? '') as Blob).arrayBuffer())).toEqual(jpeg);
    } else {
      await waitFor(() => expect(cloud.calls.some((c) => c.path === '/api/person/photo')).toBe(data.kind === 'dm'));
      expect(header.querySelector('img')).toBeNull();
    }
  });

  it('opens the vessel’s crew thread before anyone wrote in it', async () => {
    const {user} = mountChats(at('crew_v1'));
    expect(screen.getByRole('heading', {level: 2}).textContent).toBe('Crew');
    expect(screen.getByText('Everyone with crew access to this vessel. Always available.')).toBeTruthy();
    expect(screen.getByText('No messages yet.')).toBeTruthy();
    await typeAndSend(user, 'Crew meeting at six');
    await waitFor(() => expect(received('send')).toEqual([{vid: 'v1', kind: 'crew', text: 'Crew meeting at six'}]));
    await screen.findByText('Crew meeting at six');
    expect(screen.queryByText('No messages yet.')).toBeNull();
  });

  it('waits for a conversation the feed has not brought', () => {
    mountChats(at('t_unknown'));
    expect(screen.getByText('Loading…')).toBeTruthy();
  });

  it('the demo vessel reads a conversation without a composer or a block', async () => {
    seedThread('t1', {...OSPREY, vehicleIds: ['demo-vehicle', 'v9']});
    mountChats(at('t1'), chatsVessel('demo-vehicle'));
    await screen.findByText('No messages yet.');
    expect(screen.queryByRole('textbox', {name: 'Message'})).toBeNull();
    expect(screen.queryByRole('button', {name: 'Block…'})).toBeNull();
    expect(screen.getByRole('button', {name: 'Report…'})).toBeTruthy();
  });

  it('leaves out what blocked vessels wrote, unless it was urgent', async () => {
    seedThread('t1', {kind: 'group', title: 'Raft-up', vehicleIds: ['v1', 'v7', 'v9']});
    cloud.documents.seed('vehicles/v1/messagingBlocks/v7', {blockedAt: NOW}, ['ann']);
    seedMessage('t1', 'm1', {authorVehicleId: 'v7', text: 'Buy my anchor', sentAt: NOW - 3000});
    seedMessage('t1', 'm2', {authorVehicleId: 'v7', text: 'Fire on the dock!', sentAt: NOW - 2000, urgent: true});
    seedMessage('t1', 'm3', {authorVehicleId: 'v9', text: 'Fine weather', sentAt: NOW - 1000});
    mountChats(at('t1'));
    await screen.findByText('Fine weather');
    await waitFor(() => expect(screen.queryByText('Buy my anchor')).toBeNull());
    expect(screen.getAllByRole('listitem').map((item) => item.querySelector('.community-text')?.textContent)).toEqual([
      'Fire on the dock!',
      'Fine weather',
    ]);
  });
});

describe('its error lines', () => {
  it.each([
    [{status: 403, body: {error: 'You are not crew on this vessel.'}}, 'You are not crew on this vessel.'],
    [
      {status: 200, body: {ok: false, error: 'Messages are 1 to 2000 characters.'}},
      'Messages are 1 to 2000 characters.',
    ],
    [{status: 500, body: {}}, 'Failed (500)'],
  ])('a send answered %j reads %j and keeps the draft', async (reply, sentence) => {
    seedThread('t_v1_v9', OSPREY);
    const {user} = mountChats(at('t_v1_v9'));
    await screen.findByText('No messages yet.');
    cloud.failNext('POST /api/messaging/send', reply);
    await typeAndSend(user, 'Ahoy');
    const line = await screen.findByRole('status');
    expect(line.textContent).toBe(sentence);
    expect(line.className).toContain('result-error');
    expect((screen.getByRole('textbox', {name: 'Message'}) as HTMLTextAreaElement).value).toBe('Ahoy');
  });

  it.each([
    ['🔔 Mute', 'mutes', {threadIds: ['t_v1_v9'], vehicleIds: [], userIds: []}, 'Could not change mute.'],
    ['Hide', 'hide', {threadId: 't_v1_v9', messageId: 'm1'}, 'Could not hide.'],
  ])('%s sends %s, and says so when the cloud refuses', async (button, op, body, sentence) => {
    seedThread('t_v1_v9', OSPREY);
    seedMessage('t_v1_v9', 'm1', {authorVehicleId: 'v9', vesselName: 'Osprey', text: 'Ahoy', sentAt: NOW - 1000});
    const {user} = mountChats(at('t_v1_v9'));
    await screen.findByText('Ahoy');
    await user.click(screen.getByRole('button', {name: button}));
    await waitFor(() => expect(received(op)).toEqual([body]));
    expect(screen.queryByRole('status')).toBeNull();
    cloud.failNext(`POST /api/messaging/${op}`, {status: 500, body: {error: 'down'}});
    await user.click(screen.getByRole('button', {name: button}));
    const line = await screen.findByRole('status');
    expect(line.textContent).toBe(sentence);
    expect(line.className).toContain('result-error');
  });
});
