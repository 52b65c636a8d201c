// A friend's line: "Message" for a person the messaging service reaches, else why not.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {cloud, layChatsCloud} from '../../testing/community_chats';
import {reachable} from '../../testing/fake_cloud/routes/messaging';
import {CommunityCloud} from '../frame/community_cloud';
import {FriendLine} from './FriendLine';

layChatsCloud();

const withCloud = (node: React.ReactNode) => (
  <CommunityCloud.Provider value={{workerBase: cloud.origin}}>{node}</CommunityCloud.Provider>
);

describe('a friend’s line', () => {
  it('offers "Message" for a reachable person and says why another cannot be messaged', async () => {
    reachable(cloud).set('person:bob', {threadId: 'dm_1', name: 'Bob'});
    reachable(cloud).set('person:eve', {reason: 'Eve has not opened direct messages.'});
    const opened: unknown[] = [];
    render(
      withCloud(
        <>
          <FriendLine vid="v1" uid="bob" go={(r) => opened.push(r)} />
          <FriendLine vid="v1" uid="eve" go={(r) => opened.push(r)} />
        </>,
      ),
    );
    await screen.findByText('Eve has not opened direct messages.');
    await userEvent.setup().click(await screen.findByRole('button', {name: 'Message'}));
    expect(opened).toEqual([{segment: 'chats', page: 'thread', threadId: 'dm_1'}]);
  });
});
