import {describe, expect, it} from 'vitest';

import {
  authorLabel,
  canRemove,
  canSetModerator,
  isMuted,
  isUnread,
  type MessagingSettings,
  messageProblem,
  permissions,
  readMarks,
  readMessage,
  readThread,
  sendTargetOf,
  shownThread,
  TOO_LONG,
  TYPE_FIRST,
  threadList,
  threadSection,
  threadTitle,
  visibleMessages,
} from './messaging_model';

const thread = (id: string, data: Record<string, unknown>) => readThread(id, data);

describe('threads', () => {
  it.each([
    [{kind: 'crew'}, 'v1', 'u1', 'Crew'],
    [{kind: 'group', title: 'Raft-up'}, 'v1', 'u1', 'Raft-up'],
    [{kind: 'group'}, 'v1', 'u1', 'Group'],
    [{kind: 'dm', userIds: ['u1', 'u2'], names: {u2: 'Bob'}}, 'v1', 'u1', 'Bob'],
    [{kind: 'dm', userIds: ['u1', 'u2'], vehicleIds: ['v9'], names: {v9: 'Osprey'}}, '', 'u1', 'Osprey'],
    [{kind: 'dm', userIds: ['u1', 'u2'], vehicleIds: ['v9'], names: {v9: 'Osprey'}}, 'v1', 'u1', 'Direct message'],
    [{vehicleIds: ['v1', 'v9'], names: {v9: 'Osprey'}}, 'v1', 'u1', 'Osprey'],
    [{vehicleIds: ['v1', 'v9']}, 'v1', 'u1', 'v9'],
    [{vehicleIds: ['v1']}, 'v1', 'u1', 'Vessel'],
  ])('%j seen from %s reads %s', (data, vid, uid, title) => {
    expect(threadTitle(thread('t', data), vid, uid)).toBe(title);
  });

  it.each([
    ['crew_v1', {kind: 'crew'}, 'Crew'],
    ['group_dock_d1', {kind: 'group'}, 'Places'],
    ['group_marina_m1', {kind: 'group'}, 'Places'],
    ['g1', {kind: 'group'}, 'Groups'],
    ['t1', {}, 'Direct'],
    ['t2', {kind: 'dm'}, 'Direct'],
  ])('%s sits under %s', (id, data, section) => {
    expect(threadSection(thread(id, data))).toBe(section);
  });

  it('adds the crew thread when missing and puts the newest first', () => {
    const list = threadList([thread('a', {lastMessageAt: 5}), thread('b', {lastMessageAt: 9})], 'v1');
    expect(list.map((t) => t.id)).toEqual(['b', 'a', 'crew_v1']);
    expect(threadList([thread('crew_v1', {kind: 'crew'})], 'v1')).toHaveLength(1);
  });

  it('is unread when its last message is newer than the read mark; bad marks count as none', () => {
    const marks = readMarks({threads: {a: 10, b: -1, c: 'x'}});
    expect(marks).toEqual({a: 10});
    expect(isUnread(thread('a', {lastMessageAt: 10}), marks)).toBe(false);
    expect(isUnread(thread('a', {lastMessageAt: 11}), marks)).toBe(true);
    expect(isUnread(thread('b', {lastMessageAt: 1}), marks)).toBe(true);
  });

  it('mutes by thread, author vessel or author person', () => {
    const mutes = {threadIds: ['t1'], vehicleIds: ['v9'], userIds: ['u9']};
    expect(isMuted(mutes, {threadId: 't1'})).toBe(true);
    expect(isMuted(mutes, {threadId: 't2', authorVehicleId: 'v9'})).toBe(true);
    expect(isMuted(mutes, {threadId: 't2', authorUid: 'u9'})).toBe(true);
    expect(isMuted(mutes, {threadId: 't2', authorVehicleId: 'v1', authorUid: 'u1'})).toBe(false);
  });
});

describe('where a message goes', () => {
  it.each([
    ['g1', {kind: 'group', vehicleIds: ['v1', 'v9']}, 'v1', 'u1', {kind: 'group', threadId: 'g1'}],
    ['crew_v1', {kind: 'crew', vehicleIds: ['v1']}, 'v1', 'u1', {kind: 'crew'}],
    ['t1', {vehicleIds: ['v1', 'v9']}, 'v1', 'u1', {kind: 'vessel', targetVehicleId: 'v9'}],
    ['t2', {vehicleIds: ['v1']}, 'v1', 'u1', {kind: 'vessel', targetVehicleId: ''}],
    [
      'd1',
      {kind: 'dm', vehicleIds: ['v1', 'v9'], userIds: ['u1', 'u2']},
      'v1',
      'u1',
      {kind: 'dm', targetUid: 'u2', targetVehicleId: 'v9'},
    ],
    // A person without a vessel writes to someone aboard a boat.
    [
      'd2',
      {kind: 'dm', vehicleIds: ['v9'], userIds: ['u1', 'u2']},
      '',
      'u1',
      {kind: 'dm', targetUid: 'u2', targetVehicleId: 'v9'},
    ],
  ])('%s %j from %j as %s goes to %j', (id, data, vid, uid, target) => {
    expect(sendTargetOf(thread(id, data), vid, uid)).toEqual(target);
  });

  it('a conversation shows the live thread, else the vessel’s crew thread before anyone wrote in it', () => {
    const live = thread('t1', {vehicleIds: ['v1', 'v9']});
    expect(shownThread(live, 't1', 'v1')).toBe(live);
    expect(shownThread(null, 'crew_v1', 'v1')).toEqual(readThread('crew_v1', {kind: 'crew'}));
    expect(shownThread(null, 'crew_v2', 'v1')).toBeNull();
    expect(shownThread(null, 't1', 'v1')).toBeNull();
  });
});

describe('messages', () => {
  it.each([
    ['Tern', 'Ann', 'Tern (Ann)'],
    ['Tern', '', 'Tern'],
    ['', 'Ann', 'Ann'],
    ['', '', 'Unknown vessel'],
  ])('%j and %j sign as %s', (vessel, user, label) => {
    expect(authorLabel(vessel, user)).toBe(label);
  });

  it('leaves out what the user hid and what blocked senders wrote, unless urgent', () => {
    const messages = [
      readMessage('m3', {authorVehicleId: 'v9', text: 'urgent', sentAt: 3, urgent: true}),
      readMessage('m1', {authorVehicleId: 'v2', text: 'hi', sentAt: 1}),
      readMessage('m2', {authorVehicleId: 'v9', text: 'spam', sentAt: 2}),
      readMessage('m4', {authorUid: 'p9', text: 'dm', sentAt: 4}),
      readMessage('m5', {authorVehicleId: 'v2', text: 'hidden', sentAt: 5, deletedFor: ['me']}),
    ];
    const none = visibleMessages(messages, 'me', {uids: new Set(), vids: new Set()});
    expect(none.map((m) => m.id)).toEqual(['m1', 'm2', 'm3', 'm4']);
    const blocked = visibleMessages(messages, 'me', {uids: new Set(['p9']), vids: new Set(['v9'])});
    expect(blocked.map((m) => m.id)).toEqual(['m1', 'm3']);
  });

  it.each([
    ['', TYPE_FIRST],
    ['   \n\t ', TYPE_FIRST],
    ['x'.repeat(2001), TOO_LONG],
    ['x'.repeat(2000), null],
    ['two\nlines', null],
  ])('a message of %j: %s', (text, problem) => {
    expect(messageProblem(text)).toBe(problem);
  });
});

describe('settings and groups', () => {
  const base = {
    allowMessagesFrom: 'friends',
    disableExternalVessel: false,
    messagingCrewOnly: false,
    messagingAllOff: false,
  } as const;
  it.each([
    [{}, {crew: true, vessel: true, group: true, dm: true}],
    [
      {messagingAllOff: true, messagingCrewOnly: true},
      {crew: false, vessel: false, group: false, dm: false},
    ],
    [{messagingCrewOnly: true}, {crew: true, vessel: false, group: false, dm: false}],
    [{disableExternalVessel: true}, {crew: true, vessel: false, group: true, dm: true}],
    [{allowMessagesFrom: 'nobody' as const}, {crew: true, vessel: false, group: true, dm: true}],
  ])('%j allows %j', (change: Partial<MessagingSettings>, allowed) => {
    expect(permissions({...base, ...change})).toEqual(allowed);
  });

  const group = thread('g', {
    kind: 'group',
    vehicleIds: ['own', 'mod1', 'mod2', 'mem'],
    ownerVid: 'own',
    moderatorVids: ['mod1', 'mod2'],
  });
  it.each([
    ['own', 'mod1', true],
    ['own', 'mem', true],
    ['own', 'own', false],
    ['mod1', 'mem', true],
    ['mod1', 'mod2', false],
    ['mod1', 'own', false],
    ['mem', 'mod1', false],
    ['mem', 'mem', false],
  ])('%s may remove %s: %s', (me, target, allowed) => {
    expect(canRemove(group, me, target)).toBe(allowed);
  });

  it('only the owner sets moderators, never of itself', () => {
    expect(canSetModerator(group, 'own', 'mem')).toBe(true);
    expect(canSetModerator(group, 'own', 'mod1')).toBe(true);
    expect(canSetModerator(group, 'own', 'own')).toBe(false);
    expect(canSetModerator(group, 'mod1', 'mem')).toBe(false);
  });
});
