// The conversation list over the fake cloud's feed: its sections, unread and muted marks, each
// conversation's mark (a direct message's the other person's photo), the vessel's crew thread,
// group invitations, what each kind of vessel may start, and the error lines of a mute or an
// answer the cloud refused.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {chatsVessel, cloud, layChatsCloud, mountChats, NOW, received, seedThread} from '../../testing/community_chats';
import {profilesState} from '../../testing/fake_cloud/routes/profiles';
import {standInObjectUrls} from '../../testing/object_urls';
import {DEMO_READ_ONLY} from '../../vessel/texts';

layChatsCloud();
const {blobs} = standInObjectUrls();

const LIST = {segment: 'chats', page: 'list'} as const;
const shortTime = (at: number) => new Date(at).toLocaleString([], {dateStyle: 'short', timeStyle: 'short'});

describe('the conversation list', () => {
  it('sorts conversations into their sections, newest first, marking the unread and the muted', async () => {
    seedThread('t_osprey', {kind: 'vessel', vehicleIds: ['v1', 'v9'], names: {v9: 'Osprey'}, lastMessageAt: NOW});
    seedThread('g1', {kind: 'group', title: 'Raft-up', vehicleIds: ['v1', 'v9'], lastMessageAt: NOW - 60_000});
    seedThread('group_marina_m1', {kind: 'group', title: 'Bay marina', lastMessageAt: NOW - 120_000});
    cloud.documents.seed('messageReads/ann', {threads: {g1: NOW - 60_000}}, ['ann']);
    cloud.documents.seed('messageMutes/ann', {threadIds: ['t_osprey'], vehicleIds: [], userIds: []}, ['ann']);
    const {user, went} = mountChats(LIST);

    const direct = await screen.findByRole('region', {name: 'Direct'});
    const osprey = within(direct).getByRole('button', {name: `● 🛥 Osprey · muted · ${shortTime(NOW)}`});
    expect(within(direct).getByRole('button', {name: 'Unmute this conversation'})).toBeTruthy();
    const groups = screen.getByRole('region', {name: 'Groups'});
    expect(within(groups).getByRole('button', {name: `👥 Raft-up · ${shortTime(NOW - 60_000)}`})).toBeTruthy();
    const places = screen.getByRole('region', {name: 'Places'});
    expect(within(places).getByRole('button', {name: `● ⚓ Bay marina · ${shortTime(NOW - 120_000)}`})).toBeTruthy();
    // The vessel's crew thread is there before anyone wrote in it.
    const crew = screen.getByRole('region', {name: 'Crew'});
    expect(within(crew).getByRole('button', {name: '⚓ Crew'})).toBeTruthy();
    expect(screen.getAllByRole('heading', {level: 3}).map((h) => h.textContent)).toEqual([
      'Places',
      'Crew',
      'Groups',
      'Direct',
    ]);
    expect(screen.queryByText('No conversations yet.')).toBeNull();

    await user.click(osprey);
    expect(went).toEqual([{segment: 'chats', page: 'thread', threadId: 't_osprey'}]);
  });

  it('marks a direct message with the other person’s photo, and with 🛥 for one without', async () => {
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9]);
    profilesState(cloud).personPhotos.set('bob', {contentType: 'image/jpeg', bytes: jpeg});
    const dm = (other: string, name: string, at: number) => ({
      kind: 'dm',
      userIds: ['ann', other],
      vehicleIds: ['v9'],
      names: {[other]: name},
      lastMessageAt: at,
    });
    seedThread('dm_bob', dm('bob', 'Bob', NOW));
    seedThread('dm_eve', dm('eve', 'Eve', NOW - 60_000), ['ann', 'eve']);
    mountChats(LIST);

    const direct = await screen.findByRole('region', {name: 'Direct'});
    const bob = await within(direct).findByRole('button', {name: `● Bob · ${shortTime(NOW)}`});
    const img = bob.querySelector('img') as HTMLImageElement;
    expect(img.alt).toBe('');
    const blob = blobs.get(img.getAttribute('src') ?? '') as Blob;
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(jpeg);
    const eve = within(direct).getByRole('button', {name: `● 🛥 Eve · ${shortTime(NOW - 60_000)}`});
    expect(eve.querySelector('img')).toBeNull();
  });

  it('mutes and unmutes a conversation, and says so when the cloud refuses', async () => {
    seedThread('t_osprey', {kind: 'vessel', vehicleIds: ['v1', 'v9'], names: {v9: 'Osprey'}, lastMessageAt: NOW});
    cloud.documents.seed('messageMutes/ann', {threadIds: ['crew_v1'], vehicleIds: ['v7'], userIds: []}, ['ann']);
    const {user} = mountChats(LIST);
    const direct = await screen.findByRole('region', {name: 'Direct'});
    await user.click(within(direct).getByRole('button', {name: 'Mute this conversation'}));
    const crew = screen.getByRole('region', {name: 'Crew'});
    await user.click(within(crew).getByRole('button', {name: 'Unmute this conversation'}));
    await waitFor(() => expect(received('mutes')).toHaveLength(2));
    expect(received('mutes')).toEqual([
      {threadIds: ['crew_v1', 't_osprey'], vehicleIds: ['v7'], userIds: []},
      {threadIds: [], vehicleIds: ['v7'], userIds: []},
    ]);
    expect(screen.queryByRole('status')).toBeNull();

    cloud.failNext('POST /api/messaging/mutes', {status: 500, body: {error: 'down'}});
    await user.click(within(direct).getByRole('button', {name: 'Mute this conversation'}));
    const line = await screen.findByRole('status');
    expect(line.textContent).toBe('Could not change mute.');
    expect(line.className).toContain('result-error');
  });

  it.each([
    [true, {vid: 'v1', threadId: 'g7', accept: true}],
    [false, {vid: 'v1', threadId: 'g7', accept: false}],
  ])('answers a group invitation (accept %s)', async (accept, body) => {
    cloud.documents.seed(
      'vehicles/v1/groupInvites/g7',
      {threadId: 'g7', title: 'Raft-up', fromVehicleId: 'v9', invitedAt: NOW},
      ['ann'],
    );
    const {user} = mountChats(LIST);
    const invite = (await screen.findByText('✉️ Invited to Raft-up')).parentElement as HTMLElement;
    expect(
      within(invite).getByText(
        'Accepting lets your crew read everything already said there. It does not change who can message you directly.',
      ),
    ).toBeTruthy();
    await user.click(within(invite).getByRole('button', {name: accept ? 'Accept' : 'Decline'}));
    await waitFor(() => expect(received('group-respond')).toEqual([body]));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('says so when an invitation could not be answered', async () => {
    cloud.documents.seed('vehicles/v1/groupInvites/g7', {threadId: 'g7'}, ['ann']);
    cloud.failNext('POST /api/messaging/group-respond', {status: 500, body: {ok: false, error: 'down'}});
    const {user} = mountChats(LIST);
    await screen.findByText('✉️ Invited to Group');
    await user.click(screen.getByRole('button', {name: 'Accept'}));
    expect((await screen.findByRole('status')).textContent).toBe('Could not answer that invitation.');
  });

  it.each([
    ['', ['＋ Message someone'], ['＋ Group']],
    ['v1', ['＋ Message a vessel', '＋ Group'], ['＋ Message someone']],
    ['demo-vehicle', [], ['＋ Message a vessel', '＋ Group']],
  ])('with vessel %j offers %j', (vid, shown, hidden) => {
    mountChats(LIST, chatsVessel(vid));
    for (const name of shown) expect(screen.getByRole('button', {name})).toBeTruthy();
    for (const name of hidden) expect(screen.queryByRole('button', {name})).toBeNull();
  });

  it('the demo vessel reads its note instead of the buttons that start a conversation', () => {
    mountChats(LIST, chatsVessel('demo-vehicle'));
    expect(screen.getByText(DEMO_READ_ONLY)).toBeTruthy();
  });

  it.each([
    [
      'v1',
      'Messages are between vessels — everyone with crew access to either boat can read a vessel thread. Kept for one year.',
      {segment: 'chats', page: 'new-group'},
    ],
    [
      '',
      'You message the crews of boats you are a friend of, one person at a time, once they have opened direct messages. Kept for one year.',
      {segment: 'chats', page: 'new-dm'},
    ],
  ])('with vessel %j explains who reads what and starts from its first button', async (vid, note, first) => {
    const {user, went} = mountChats(LIST, chatsVessel(vid));
    expect(screen.getByText(note)).toBeTruthy();
    if (vid === '') expect(await screen.findByText('No conversations yet.')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: vid === '' ? '＋ Message someone' : '＋ Group'}));
    expect(went).toEqual([first]);
  });
});
