import {describe, expect, it} from 'vitest';

import {isTopic, mergeParams, sameParams, subscriptionParams, topicsForPath} from './topics';

describe('the topics that can carry a path', () => {
  const long = 'x'.repeat(129);
  const cases: [string, string[]][] = [
    ['vehicles', ['user']],
    ['vehicles/v1', ['vessel:v1', 'user']],
    ['vehicles/v1/voyages', ['vessel:v1']],
    ['vehicles/v1/voyages/a', ['vessel:v1']],
    [`vehicles/${long}`, ['user']],
    [`vehicles/${long}/voyages`, []],
    ['vehicles/v.1', ['user']],
    ['users/ann', ['user']],
    ['users', ['user']],
    ['users/ann/private', []],
    ['verifiedContacts/ann', ['user']],
    ['messageReads/ann', ['user']],
    ['invites/i1', ['user']],
    ['messageMutes/ann', ['user']],
    ['facilityRequests/r1', ['user']],
    ['messageThreads', ['user']],
    ['messageThreads/t1', ['user']],
    ['messageThreads/t1/messages', ['thread:t1']],
    ['messageThreads/t1/messages/m1', ['thread:t1']],
    ['messageThreads/t1/other', []],
    ['marinas/m1', ['user']],
    ['marinas/m1/events/e1', ['place:marina:m1']],
    ['docks/d-1/alarms', ['place:dock:d-1']],
    ['tickets/t1', []],
    ['tickets', []],
    ['', []],
  ];
  it.each(cases)('%s → %j', (path, topics) => {
    expect(topicsForPath(path)).toEqual(topics);
  });
});

it('knows a topic from any other text', () => {
  expect(['user', 'vessel:v1', 'thread:a_b', 'place:marina:m', 'place:dock:d'].every(isTopic)).toBe(true);
  expect(['users', 'vessel:', 'vessel:a/b', 'place:pier:p', `thread:${'t'.repeat(129)}`, 7].some(isTopic)).toBe(false);
});

describe('the parameters a listener sends', () => {
  const cases: [string, [string, unknown[]?], unknown][] = [
    ['one alarm episode', ['vehicles/v1/alarmEpisodes/ep1'], {episodes: ['ep1']}],
    ['all alarm episodes', ['vehicles/v1/alarmEpisodes'], undefined],
    ['an invitation', ['invites/i1'], {inviteId: 'i1'}],
    ['an invitation with a bad id', ['invites/i 1'], undefined],
    ['a marina event', ['marinas/m1/events/e1'], {events: ['e1']}],
    ['a dock event rsvp', ['docks/d1/events/e1/rsvps/v1'], {vid: 'v1', events: ['e1']}],
    ['service request messages', ['marinas/m1/serviceRequests/r1/messages'], {requests: ['r1']}],
    ['a vessel’s stays', ['marinas/m1/stays', [{field: 'vid', op: '==', value: 'v1'}]], {vid: 'v1'}],
    ['alarms by another field', ['docks/d1/alarms', [{field: 'uid', op: '==', value: 'v1'}]], undefined],
    ['stays of a bad vessel id', ['marinas/m1/stays', [{field: 'vid', op: '==', value: 'v/1'}]], undefined],
    ['posts of a marina', ['marinas/m1/posts', [{field: 'vid', op: '==', value: 'v1'}]], undefined],
    ['a plain document', ['vehicles/v1'], undefined],
  ];
  it.each(cases)('%s', (_name, [path, where], params) => {
    expect(subscriptionParams(path, where as never)).toEqual(params);
  });
});

describe('parameters of several listeners', () => {
  it('unite lists, sorted and without repeats, and take the last value of anything else', () => {
    expect(
      mergeParams([{events: ['e2', 'e1'], vid: 'a'}, undefined, {events: ['e1', 'e3'], vid: 'b'}, {requests: ['r1']}]),
    ).toEqual({events: ['e1', 'e2', 'e3'], vid: 'b', requests: ['r1']});
    expect(mergeParams([undefined, undefined])).toBeUndefined();
  });

  it('compare whatever the order of their members', () => {
    expect(sameParams({a: 1, b: [1, 2]}, {b: [1, 2], a: 1})).toBe(true);
    expect(sameParams({a: 1}, {a: 2})).toBe(false);
    expect(sameParams(undefined, {})).toBe(false);
    expect(sameParams(undefined, undefined)).toBe(true);
  });
});
