import {describe, expect, it} from 'vitest';

import {clientFrameText, parseServerFrame} from './frames';

describe('frames from the cloud', () => {
  const accepted: [string, unknown, unknown][] = [
    ['a pong', {t: 'pong'}, {t: 'pong'}],
    [
      'the connection’s ready',
      {t: 'ready', uid: 'ann', serverTime: 5, session: 's1', x: 1},
      {t: 'ready', uid: 'ann', serverTime: 5, session: 's1'},
    ],
    [
      'a topic’s ready',
      {t: 'ready', topic: 'user', epoch: 'e1', seq: 0},
      {t: 'topic_ready', topic: 'user', epoch: 'e1', seq: 0},
    ],
    [
      'a snapshot without parts',
      {t: 'snapshot', topic: 'vessel:v1', epoch: 'e1', seq: 3, docs: [{path: 'vehicles/v1', data: {a: 1}}]},
      {
        t: 'snapshot',
        topic: 'vessel:v1',
        epoch: 'e1',
        seq: 3,
        docs: [{path: 'vehicles/v1', data: {a: 1}}],
        parts: 1,
        part: 1,
        partial: [],
      },
    ],
    [
      'a part of a snapshot with gaps',
      {t: 'snapshot', topic: 'user', epoch: 'e1', seq: 3, docs: [], parts: 3, part: 2, partial: ['vehicles']},
      {t: 'snapshot', topic: 'user', epoch: 'e1', seq: 3, docs: [], parts: 3, part: 2, partial: ['vehicles']},
    ],
    [
      'a patch that deletes',
      {t: 'patch', topic: 'user', epoch: 'e1', seq: 4, ops: [{path: 'users/ann', data: null}]},
      {t: 'patch', topic: 'user', epoch: 'e1', seq: 4, ops: [{path: 'users/ann', data: null}]},
    ],
    [
      'an error with its defaults',
      {t: 'error', topic: 'user'},
      {t: 'error', topic: 'user', code: 'internal', message: ''},
    ],
    ['an error of the connection', {t: 'error', code: 'bad', message: 'm'}, {t: 'error', code: 'bad', message: 'm'}],
    [
      'a lease answer',
      {t: 'lease_ack', vid: 'v1', ok: true, leaseUntil: 9},
      {t: 'lease_ack', vid: 'v1', ok: true, leaseUntil: 9},
    ],
  ];
  it.each(accepted)('takes %s', (_name, frame, parsed) => {
    expect(parseServerFrame(JSON.stringify(frame))).toEqual(parsed);
  });

  const dropped: [string, unknown][] = [
    ['text that is no JSON', '{"t":'],
    ['a list', []],
    ['an unknown kind', {t: 'hello'}],
    ['a topic ready without a position', {t: 'ready', topic: 'user', epoch: 'e1'}],
    ['a bad topic', {t: 'ready', topic: 'vessels:v1', epoch: 'e1', seq: 0}],
    ['a negative seq', {t: 'patch', topic: 'user', epoch: 'e1', seq: -1, ops: []}],
    ['a fractional seq', {t: 'patch', topic: 'user', epoch: 'e1', seq: 1.5, ops: []}],
    ['a number epoch', {t: 'patch', topic: 'user', epoch: 1, seq: 1, ops: []}],
    ['an op without path', {t: 'patch', topic: 'user', epoch: 'e', seq: 1, ops: [{data: {}}]}],
    ['an op whose data is a list', {t: 'patch', topic: 'user', epoch: 'e', seq: 1, ops: [{path: 'a/b', data: []}]}],
    ['a part beyond its parts', {t: 'snapshot', topic: 'user', epoch: 'e', seq: 1, docs: [], parts: 2, part: 3}],
    ['a bad partial name', {t: 'snapshot', topic: 'user', epoch: 'e', seq: 1, docs: [], partial: ['a/b']}],
    ['an error code that is no text', {t: 'error', topic: 'user', code: 4}],
    ['a lease answer without ok', {t: 'lease_ack', vid: 'v1'}],
  ];
  it.each(dropped)('drops %s', (_name, frame) => {
    expect(parseServerFrame(typeof frame === 'string' ? frame : JSON.stringify(frame))).toBeNull();
  });
});

it('sends the ping literally and other frames as JSON', () => {
  expect(clientFrameText({t: 'ping'})).toBe('{"t":"ping"}');
  expect(JSON.parse(clientFrameText({t: 'sub', topic: 'user', since: {epoch: 'e', seq: 2}}))).toEqual({
    t: 'sub',
    topic: 'user',
    since: {epoch: 'e', seq: 2},
  });
});
