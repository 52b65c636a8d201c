// The messaging service's calls as the fake cloud receives them.

import {describe, expect, it} from 'vitest';

import {cloud, layChatsCloud} from '../../testing/community_chats';
import {messagingState} from '../../testing/fake_cloud/routes/messaging';
import {sendMessage} from './messaging_api';

layChatsCloud();

const options = () => ({workerBase: cloud.origin});

describe('sending', () => {
  it('sends with the thread’s kind from the vessel, and as a person without one', async () => {
    await sendMessage('v1', {kind: 'group', threadId: 'g1'}, 'hi', options());
    await sendMessage(null, {kind: 'dm', targetUid: 'bob', targetVehicleId: 'v9'}, 'hi', options());
    expect(messagingState(cloud).calls.map((c) => c.body)).toEqual([
      {vid: 'v1', kind: 'group', threadId: 'g1', text: 'hi'},
      {kind: 'dm', targetUid: 'bob', targetVehicleId: 'v9', text: 'hi'},
    ]);
  });
});
