// Starting a conversation from the vessel: the friend vessels other than one's own, whether the
// messaging service can reach each, and the people aboard who take direct messages.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {befriendOsprey, chatsVessel, cloud, layChatsCloud, mountChats, received} from '../../testing/community_chats';
import {seedFriendInvite} from '../../testing/fake_cloud/routes/community';
import {aboard, reachable} from '../../testing/fake_cloud/routes/messaging';
import {DEMO_READ_ONLY} from '../../vessel/texts';

layChatsCloud();

const NEW_DM = {segment: 'chats', page: 'new-dm'} as const;
const card = (name: string) => screen.getByText(`🛥 ${name}`).closest('.glass-card') as HTMLElement;

function friendsOfTern() {
  befriendOsprey();
  cloud.documents.seed('vehicles/v4', {name: 'Gull', allowedUsers: ['bob']}, ['bob']);
  seedFriendInvite(cloud, {vid: 'v4', vehicleName: 'Gull', invitedBy: 'bob', friendUid: 'ann'}, {status: 'accepted'});
  // Ann's own boat is among the boats she is a friend of, and is left out.
  seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'ann'}, {status: 'accepted'});
}

describe('messaging a vessel', () => {
  it('opens the conversation with a reachable vessel and says why another cannot be reached', async () => {
    friendsOfTern();
    reachable(cloud).set('vessel:v9', {threadId: 't_v1_v9', name: 'Osprey'});
    const {user, went} = mountChats(NEW_DM);
    expect(screen.getByRole('heading', {name: 'Message a vessel'})).toBeTruthy();
    expect(screen.getByText('Checking who is reachable…')).toBeTruthy();
    await screen.findByText('🛥 Gull');
    expect(screen.queryByText('🛥 Tern')).toBeNull();
    await within(card('Gull')).findByText('Cannot message that vessel.');
    expect((within(card('Gull')).getByRole('button', {name: 'Message'}) as HTMLButtonElement).disabled).toBe(true);
    const message = within(card('Osprey')).getByRole('button', {name: 'Message'}) as HTMLButtonElement;
    await waitFor(() => expect(message.disabled).toBe(false));
    await user.click(message);
    expect(went).toEqual([{segment: 'chats', page: 'thread', threadId: 't_v1_v9'}]);
  });

  it('asks who aboard takes direct messages, and says when nobody does or the cloud refuses', async () => {
    friendsOfTern();
    aboard(cloud).set('v9', [{uid: 'bob', name: 'Bob'}]);
    const {user} = mountChats(NEW_DM);
    await screen.findByText('🛥 Gull');
    await user.click(within(card('Osprey')).getByRole('button', {name: 'People…'}));
    expect(await within(card('Osprey')).findByText('✉️ Bob')).toBeTruthy();
    await user.click(within(card('Gull')).getByRole('button', {name: 'People…'}));
    expect(
      await within(card('Gull')).findByText(
        'Nobody aboard is open to direct messages yet. Message the vessel first — direct messages open once someone there has replied to you.',
      ),
    ).toBeTruthy();
    expect(received('dm-targets')).toEqual([
      {vid: 'v1', targetVid: 'v9'},
      {vid: 'v1', targetVid: 'v4'},
    ]);
    cloud.failNext('GET /api/messaging/dm-targets', {status: 403, body: {error: 'You are not friends.'}});
    await user.click(within(card('Gull')).getByRole('button', {name: 'People…'}));
    expect(await within(card('Gull')).findByText('You are not friends.')).toBeTruthy();
  });

  it('says so when the vessel has no friend vessels', async () => {
    mountChats(NEW_DM);
    expect(
      await screen.findByText('You are not friends with any vessels yet. Add a friend from the Friends list first.'),
    ).toBeTruthy();
  });

  it('the demo vessel starts nothing', () => {
    mountChats(NEW_DM, chatsVessel('demo-vehicle'));
    expect(screen.getByText(DEMO_READ_ONLY)).toBeTruthy();
    expect(screen.queryByRole('heading', {name: 'Message a vessel'})).toBeNull();
  });
});
