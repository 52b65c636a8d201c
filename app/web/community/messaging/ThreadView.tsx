// One conversation: its header (back, the other person's photo in a direct message, title, mute,
// members of a group, report and block of the other side), the block dialog or the members panel,
// the messages and the composer. Opening it marks what it shows read.

import {useEffect, useRef, useState} from 'react';

import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {usePersonPhoto} from '../profile/use_person_photo';
import {BlockVessel} from './BlockVessel';
import {refreshBlocks, useBlocks} from './block_set';
import {Composer} from './Composer';
import {GroupMembers} from './GroupMembers';
import {MessageList} from './MessageList';
import {blockVessel, hideMessage, markRead, saveMutes, sendMessage} from './messaging_api';
import {
  groupMembers,
  HIDE_FAILED,
  isMuted,
  isUnread,
  MUTE_FAILED,
  otherPerson,
  sendTargetOf,
  shownThread,
  threadTitle,
  visibleMessages,
  withThreadMuteToggled,
} from './messaging_model';
import {ReportButton} from './ReportDialog';
import {useMessages, useThreads} from './use_threads';

export function ThreadView({threadId, vessel, go}: {threadId: string; vessel: CommunityVessel; go: GoSocial}) {
  const cloud = useCommunityCloud();
  const {thread: live, messages} = useMessages(threadId);
  const {reads, mutes} = useThreads(vessel.uid, vessel.vid);
  const blocks = useBlocks(vessel.vid, cloud);
  const [line, setLine] = useState<string | null>(null);
  const [panel, setPanel] = useState<'members' | 'block' | null>(null);
  const marked = useRef(0);
  const thread = shownThread(live, threadId, vessel.vid);
  const photo = usePersonPhoto(thread?.kind === 'dm' ? otherPerson(thread, vessel.uid) : null);
  const me = {vid: vessel.vid, uid: vessel.uid};
  const shown = visibleMessages(messages, vessel.uid, blocks);

  useEffect(() => {
    if (!thread || !isUnread(thread, reads) || marked.current >= thread.lastMessageAt) return;
    marked.current = thread.lastMessageAt;
    markRead(thread.id, thread.lastMessageAt, cloud).catch(() => {});
  }, [thread, reads, cloud]);

  if (!thread) return <p>Loading…</p>;
  const muted = isMuted(mutes, {threadId});
  const other = thread.vehicleIds.find((v) => v !== vessel.vid) ?? '';
  const person = otherPerson(thread, vessel.uid) ?? '';
  const title = threadTitle(thread, vessel.vid, vessel.uid);

  const toggleMute = () => saveMutes(withThreadMuteToggled(mutes, threadId), cloud).catch(() => setLine(MUTE_FAILED));

  return (
    <div className="community-thread-view">
      <header className="community-row">
        <button type="button" className="btn-secondary" onClick={() => go({segment: 'chats', page: 'list'})}>
          ← Back
        </button>
        {photo && <img className="community-photo community-photo-24" src={photo} alt="" />}
        <h2>{title}</h2>
        <button type="button" className="btn-secondary" onClick={() => void toggleMute()}>
          {muted ? '🔕 Muted' : '🔔 Mute'}
        </button>
        {thread.kind === 'group' && (
          <button
            type="button"
            className="btn-secondary"
            onClick={() => setPanel(panel === 'members' ? null : 'members')}
          >
            👥 Members ({groupMembers(thread).length})
          </button>
        )}
        {thread.kind === 'vessel' && other && (
          <ReportButton
            label="Report…"
            subject={{what: 'vessel', target: {type: 'vesselProfile', vid: other}, authorVid: other, name: title}}
            me={me}
          />
        )}
        {thread.kind === 'dm' && person && (
          <ReportButton
            label="Report…"
            subject={{what: 'person', target: {type: 'personProfile', uid: person}, authorUid: person, name: title}}
            me={me}
          />
        )}
        {thread.kind === 'vessel' && other && vessel.vid !== '' && !vessel.isDemo && (
          <button type="button" className="btn-secondary" onClick={() => setPanel('block')}>
            Block…
          </button>
        )}
      </header>
      {panel === 'block' && (
        <BlockVessel
          name={title}
          onCancel={() => setPanel(null)}
          onBlock={async (report, reason) => {
            await blockVessel(vessel.vid, other, report, reason, cloud);
            await refreshBlocks(vessel.vid, cloud);
            go({segment: 'chats', page: 'list'});
          }}
        />
      )}
      {panel === 'members' && thread.kind === 'group' && <GroupMembers thread={thread} vessel={vessel} go={go} />}
      {thread.kind === 'crew' && (
        <p className="community-note">Everyone with crew access to this vessel. Always available.</p>
      )}
      {shown.length === 0 && <p>No messages yet.</p>}
      <MessageList
        threadId={threadId}
        messages={shown}
        me={me}
        onHide={(m) => void hideMessage(threadId, m.id, cloud).catch(() => setLine(HIDE_FAILED))}
      />
      {!vessel.isDemo && (
        <Composer
          send={async (text) => {
            await sendMessage(vessel.vid || null, sendTargetOf(thread, vessel.vid, vessel.uid), text, cloud);
          }}
        />
      )}
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}
