// Messaging someone without a vessel of one's own: the boats the user is a friend of, the people
// aboard who opened direct messages, and a direct message sent as a person.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {befriendOsprey, chatsVessel, cloud, layChatsCloud, mountChats, received} from '../../testing/community_chats';
import {aboard} from '../../testing/fake_cloud/routes/messaging';

layChatsCloud();

const NEW_DM = {segment: 'chats', page: 'new-dm'} as const;
const osprey = () => screen.getByText('🛥 Osprey').closest('.glass-card') as HTMLElement;

describe('messaging someone', () => {
  it('sends a direct message as a person to someone aboard a friend’s boat', async () => {
    befriendOsprey();
    aboard(cloud).set('v9', [{uid: 'bob', name: 'Bob'}]);
    const {user} = mountChats(NEW_DM, chatsVessel(''));
    expect(screen.getByRole('heading', {name: 'Message someone'})).toBeTruthy();
    expect(screen.getByText('Loading…')).toBeTruthy();
    await screen.findByText('🛥 Osprey');
    await user.click(within(osprey()).getByRole('button', {name: 'People…'}));
    await user.click(await within(osprey()).findByRole('button', {name: '✉️ Bob'}));
    expect(received('dm-targets')).toEqual([{targetVid: 'v9'}]);
    expect(screen.getByText('To Bob aboard Osprey')).toBeTruthy();
    const box = screen.getByRole('textbox', {name: 'Message'}) as HTMLTextAreaElement;
    expect(box.placeholder).toBe('');
    await user.type(box, 'Hi Bob');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(await screen.findByText('Sent.')).toBeTruthy();
    expect(received('send')).toEqual([{kind: 'dm', targetUid: 'bob', targetVehicleId: 'v9', text: 'Hi Bob'}]);
    expect(box.value).toBe('');
  });

  it('says when nobody aboard opened direct messages, and the cloud’s sentence when it refuses', async () => {
    befriendOsprey();
    const {user} = mountChats(NEW_DM, chatsVessel(''));
    await screen.findByText('🛥 Osprey');
    await user.click(within(osprey()).getByRole('button', {name: 'People…'}));
    expect(await within(osprey()).findByText('Nobody aboard has opened direct messages yet.')).toBeTruthy();
    cloud.failNext('GET /api/messaging/dm-targets', {status: 403, body: {error: 'You are not friends.'}});
    await user.click(within(osprey()).getByRole('button', {name: 'People…'}));
    await waitFor(() => expect(within(osprey()).getByText('You are not friends.')).toBeTruthy());
  });

  it('says how to be added when no boat has the user as a friend', async () => {
    mountChats(NEW_DM, chatsVessel(''));
    expect(
      await screen.findByText(
        'No boats have added you as a friend yet. Give a boat’s crew your pairing code (under You).',
      ),
    ).toBeTruthy();
  });
});
