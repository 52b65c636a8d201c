import {describe, expect, it} from 'vitest';

import {DocumentStore} from '../documents';
import {topicContent} from './membership';

describe('a place topic', () => {
  it('carries the place to everyone, and a vessel’s stays and requests to its crew only', () => {
    const store = new DocumentStore();
    store.seed('vehicles/v1', {allowedUsers: ['ann']});
    store.seed('marinas/m1', {name: 'Bay'});
    store.seed('marinas/m1/posts/p1', {body: 'Welcome'});
    store.seed('marinas/m1/stays/s1', {vid: 'v1', state: 'requested'});
    store.seed('marinas/m1/stays/s2', {state: 'requested'});
    store.seed('marinas/m1/serviceRequests/r1', {vid: 'v1', status: 'new'});
    store.seed('marinas/m1/serviceRequests/r1/messages/a', {by: 'staff', body: 'On it'});
    const paths = (uid: string) => [...topicContent(store, uid, 'place:marina:m1', undefined).docs.keys()].sort();
    expect(paths('ann')).toEqual([
      'marinas/m1/posts/p1',
      'marinas/m1/serviceRequests/r1',
      'marinas/m1/serviceRequests/r1/messages/a',
      'marinas/m1/stays/s1',
    ]);
    expect(paths('bob')).toEqual(['marinas/m1/posts/p1']);
  });
});
