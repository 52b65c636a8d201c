import {describe, expect, it} from 'vitest';

import {NO_BLOCKS} from '../messaging/messaging_model';
import {
  boardOrder,
  dockName,
  eventEnd,
  leaveMarinaProblem,
  marinaRequestProblem,
  readEvent,
  readPlace,
  readPost,
  rsvpMax,
  rsvpSummary,
  sharingChange,
  stationError,
  upcomingEvents,
} from './place_model';

const H = 3600_000;
const NOW = 1_800_000_000_000;

describe('the board', () => {
  const post = (id: string, hoursAgo: number, more: Record<string, unknown> = {}) =>
    readPost(id, {kind: 'post', createdAt: NOW - hoursAgo * H, ...more});

  it('puts fresh urgent notices, pinned posts and fresh notices on top; an old urgent notice falls back', () => {
    const posts = [
      post('old-urgent', 80, {kind: 'notice', urgent: true}),
      post('p1', 1),
      post('pinned', 50, {pinned: true}),
      post('fresh-notice', 10, {kind: 'notice'}),
      post('urgent', 20, {kind: 'notice', urgent: true}),
      post('urgent2', 5, {kind: 'notice', urgent: true}),
      post('p2', 30),
    ];
    const board = boardOrder(posts, NOW, 0, NO_BLOCKS);
    expect(board.posts.map((p) => p.id)).toEqual([
      'urgent2',
      'urgent',
      'pinned',
      'fresh-notice',
      'p1',
      'p2',
      'old-urgent',
    ]);
  });

  it('shows the separator once, above the first older post of the rest, and only below something newer', () => {
    const posts = [post('a', 1), post('b', 5), post('c', 9), post('d', 12)];
    expect(boardOrder(posts, NOW, NOW - 6 * H, NO_BLOCKS).separatorBefore).toBe('c');
    expect(boardOrder(posts, NOW, NOW, NO_BLOCKS).separatorBefore).toBeNull();
    expect(boardOrder(posts, NOW, 0, NO_BLOCKS).separatorBefore).toBeNull();
  });

  it('hides blocked senders’ posts unless urgent', () => {
    const posts = [
      post('a', 1, {authorVehicleId: 'v9'}),
      post('b', 2, {authorVehicleId: 'v9', urgent: true, kind: 'notice'}),
    ];
    const blocks = {uids: new Set<string>(), vids: new Set(['v9'])};
    expect(boardOrder(posts, NOW, 0, blocks).posts.map((p) => p.id)).toEqual(['b']);
  });
});

describe('events', () => {
  const event = (more: Record<string, unknown>) => readEvent('e', {title: 'BBQ', startAt: NOW + H, ...more});

  it.each([
    [{capacity: 10, rsvpHeadcount: 9}, 0, 1],
    [{capacity: 10, rsvpHeadcount: 12}, 2, 0],
    [{capacity: 10, rsvpHeadcount: 9}, 4, 5],
    [{}, 0, 20],
    [{capacity: 100, rsvpHeadcount: 0}, 0, 20],
  ])('%j with %d of mine lets the vessel bring at most %d', (more, mine, max) => {
    expect(rsvpMax(event(more), mine)).toBe(max);
  });

  it.each([
    [{}, 'No RSVPs yet'],
    [{capacity: 10}, 'No RSVPs yet · 10 places'],
    [{rsvpVessels: 1, rsvpHeadcount: 1}, '1 boat · 1 person going'],
    [{rsvpVessels: 2, rsvpHeadcount: 5, capacity: 10}, '2 boats · 5 people going · 5 of 10 places taken'],
  ])('%j reads %s', (more, summary) => {
    expect(rsvpSummary(event(more))).toBe(summary);
  });

  it('ends at its end, a day after an all-day start, else at its start; lists up to 3 to come', () => {
    expect(eventEnd(event({endAt: NOW + 3 * H}))).toBe(NOW + 3 * H);
    expect(eventEnd(event({allDay: true}))).toBe(NOW + 25 * H);
    expect(eventEnd(event({}))).toBe(NOW + H);
    const events = [
      readEvent('past', {startAt: NOW - 2 * H}),
      readEvent('allday', {startAt: NOW - 2 * H, allDay: true}),
      readEvent('cancelled', {startAt: NOW + H, cancelledAt: NOW}),
      readEvent('nostart', {}),
      readEvent('e3', {startAt: NOW + 3 * H}),
      readEvent('e1', {startAt: NOW + H}),
      readEvent('e2', {startAt: NOW + 2 * H}),
    ];
    expect(upcomingEvents(events, NOW).map((e) => e.id)).toEqual(['allday', 'e1', 'e2']);
  });
});

describe('places', () => {
  it('cannot leave a marina while on one of its docks', () => {
    const marina = readPlace('marina', 'm1', {name: 'Bay Marina'});
    const dock = readPlace('dock', 'd1', {dockLabel: 'C dock', marinaId: 'm1', marinaName: 'Bay Marina'});
    const elsewhere = readPlace('dock', 'd2', {dockLabel: 'Wall', marinaId: 'm2'});
    expect(leaveMarinaProblem(marina, [dock])).toBe(
      'To leave Bay Marina, leave C dock first — it is part of this marina.',
    );
    expect(leaveMarinaProblem(marina, [elsewhere])).toBeNull();
  });

  it.each([
    ['Bay', 'C', 'Bay · C'],
    ['Bay', '', 'Bay'],
    ['', 'C', 'C'],
    ['', '', 'Unnamed dock'],
  ])('a dock of %j named %j reads %s', (marina, dock, name) => {
    expect(dockName(marina, dock)).toBe(name);
  });

  it.each([
    [['flood'], ['flood'], false, 'none'],
    [['flood'], ['flood'], true, 'grant'],
    [['flood'], [], false, 'revoke'],
    [[], ['anchor'], false, 'grant'],
    [['flood', 'anchor'], ['anchor', 'flood'], false, 'none'],
  ] as const)('alarm sharing from %j to %j (health decided %s) is %s', (saved, pending, decided, change) => {
    expect(sharingChange(saved, pending, decided)).toBe(change);
  });

  const request = {name: 'Bay Marina', city: 'Newport', region: '', website: '', phone: '', notes: ''};
  it.each([
    [{name: 'Ba'}, 'Enter the marina’s name.'],
    [{name: 'x'.repeat(61)}, 'The marina’s name can be at most 60 characters.'],
    [{directoryRef: 'osm:street:1'}, 'That directory entry is not valid.'],
    [{city: ' '}, 'Enter the city or the state / region, so we can find it.'],
    [{city: 'x'.repeat(81)}, 'City can be at most 80 characters.'],
    [{region: 'x'.repeat(81)}, 'State / region can be at most 80 characters.'],
    [{website: 'x'.repeat(201)}, 'Website can be at most 200 characters.'],
    [{phone: 'x'.repeat(41)}, 'Phone can be at most 40 characters.'],
    [{notes: 'x'.repeat(1001)}, 'Notes can be at most 1000 characters.'],
    [{lat: 41}, 'That position is not valid.'],
    [{lat: Number.NaN, lon: 1}, 'That position is not valid.'],
    [{directoryRef: 'osm:way:123', lat: 41, lon: -71}, null],
  ])('a marina request with %j: %s', (change, problem) => {
    expect(marinaRequestProblem({...request, ...change})).toBe(problem);
  });

  it.each([
    ['station_not_found', 404, 'That station is no longer available.'],
    ['station_private', 403, 'That station is private.'],
    ['', 403, 'Only the vessel’s owner or a co-owner can change this.'],
    ['', 500, 'Could not save that.'],
  ])('a station error %s (%d) reads %s', (code, status, text) => {
    expect(stationError(code, status)).toBe(text);
  });
});
