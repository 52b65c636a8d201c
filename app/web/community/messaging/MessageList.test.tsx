// A conversation's messages: what someone wrote is shown as text, never as markup.

import {render, screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {cloud, layChatsCloud} from '../../testing/community_chats';
import {CommunityCloud} from '../frame/community_cloud';
import {MessageList} from './MessageList';
import {readMessage} from './messaging_model';

layChatsCloud();

const withCloud = (node: React.ReactNode) => (
  <CommunityCloud.Provider value={{workerBase: cloud.origin}}>{node}</CommunityCloud.Provider>
);
const me = {vid: 'v1', uid: 'ann'};

describe('a conversation’s messages', () => {
  it('shows a message with its line breaks as text, never as markup', () => {
    const text = 'Ahoy\n<b>second</b> line\n<img src=x onerror=alert(1)>';
    const {container} = render(
      withCloud(
        <MessageList
          threadId="t1"
          messages={[readMessage('m1', {authorVehicleId: 'v9', vesselName: 'Osprey', text, sentAt: 1})]}
          me={me}
          onHide={() => {}}
        />,
      ),
    );
    const shown = screen.getByText((_, node) => node?.textContent === text && node.tagName === 'P');
    expect(shown.className).toBe('community-text');
    expect(container.querySelector('b, img')).toBeNull();
  });
});
