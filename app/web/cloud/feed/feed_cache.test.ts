import {describe, expect, it} from 'vitest';

import {type MemoryStorage, memoryStore} from '../../testing/memory_storage';
import {CLIENT_ID_KEY, FeedCache, feedClientId, removeFeedCaches} from './feed_cache';

const entry = (n: number, size = 0) => ({
  epoch: 'e1',
  seq: n,
  docs: [{path: `users/u${n}`, data: {pad: 'x'.repeat(size)}}],
});
const index = (storage: MemoryStorage, uid = 'ann') => JSON.parse(storage.getItem(`sw.feed.v1.${uid}.__index`) ?? '[]');

describe('the per-user cache', () => {
  it('writes an entry per topic under the user, with the index oldest first', () => {
    const {storage, store} = memoryStore();
    const cache = new FeedCache('ann', store);
    cache.save('user', entry(1));
    cache.save('vessel:v1', entry(2));
    cache.save('user', entry(3));
    expect(JSON.parse(storage.getItem('sw.feed.v1.ann.user') as string)).toEqual(entry(3));
    expect(index(storage)).toEqual(['vessel:v1', 'user']);
    expect(new FeedCache('bob', store).load('user')).toBeNull();
  });

  it('keeps 40 topics per user, removing the oldest with their entries', () => {
    const {storage, store} = memoryStore();
    const cache = new FeedCache('ann', store);
    for (let i = 0; i < 42; i++) cache.save(`vessel:v${i}`, entry(i));
    expect(index(storage)).toHaveLength(40);
    expect(index(storage)[0]).toBe('vessel:v2');
    expect(storage.getItem('sw.feed.v1.ann.vessel:v0')).toBeNull();
    expect(storage.getItem('sw.feed.v1.ann.vessel:v1')).toBeNull();
    expect(cache.load('vessel:v41')?.seq).toBe(41);
  });

  it('does not cache a topic over 262144 characters: removes its old entry and warns once', () => {
    const {storage, store} = memoryStore();
    const warnings: string[] = [];
    const cache = new FeedCache('ann', store, (w) => warnings.push(w));
    cache.save('user', entry(1));
    cache.save('user', entry(2, 262144));
    cache.save('user', entry(3, 300000));
    expect(storage.getItem('sw.feed.v1.ann.user')).toBeNull();
    expect(index(storage)).toEqual([]);
    expect(warnings).toEqual([expect.stringMatching(/^\[feed\] topic user too large to cache \(\d+ bytes\)$/)]);
    expect(warnings[0]).toContain(`(${JSON.stringify(entry(2, 262144)).length} bytes)`);
  });

  it('clears every entry of the user when a write fails, and goes on working without them', () => {
    const {storage, store} = memoryStore();
    storage.setItem('sw.feed.v1.bob.user', '{}');
    const cache = new FeedCache('ann', store);
    cache.save('user', entry(1));
    cache.save('vessel:v1', entry(2));
    storage.quota = JSON.stringify(storage.snapshot()).length + 10;
    cache.save('vessel:v2', entry(3, 1000));
    expect(Object.keys(storage.snapshot())).toEqual(['sw.feed.v1.bob.user']);
    expect(cache.load('user')).toBeNull();
  });

  const unreadable: [string, unknown][] = [
    ['text that is no JSON', '{"epoch":'],
    ['a list', '[]'],
    ['an epoch that is a number', '{"epoch":1,"seq":1,"docs":[]}'],
    ['no seq', '{"epoch":"e","docs":[]}'],
    ['docs that are no list', '{"epoch":"e","seq":1,"docs":{}}'],
  ];
  it.each(unreadable)('treats %s as absent', (_name, text) => {
    const {storage, store} = memoryStore();
    storage.setItem('sw.feed.v1.ann.user', text as string);
    expect(new FeedCache('ann', store).load('user')).toBeNull();
  });

  it('keeps only the documents whose path is text', () => {
    const {storage, store} = memoryStore();
    storage.setItem(
      'sw.feed.v1.ann.user',
      JSON.stringify({epoch: 'e', seq: 2, docs: [{path: 3, data: {}}, {path: 'users/ann', data: {a: 1}}, 'x']}),
    );
    expect(new FeedCache('ann', store).load('user')).toEqual({
      epoch: 'e',
      seq: 2,
      docs: [{path: 'users/ann', data: {a: 1}}],
    });
  });

  it('is off where the storage cannot be read', () => {
    const {storage, store} = memoryStore();
    storage.unreadable = true;
    const cache = new FeedCache('ann', store);
    expect(cache.enabled).toBe(false);
    cache.save('user', entry(1));
    storage.unreadable = false;
    expect(storage.snapshot()).toEqual({});
  });
});

it('removes every user’s cache at sign-out and keeps the client id', () => {
  const {storage, store} = memoryStore();
  const id = feedClientId(store);
  new FeedCache('ann', store).save('user', entry(1));
  new FeedCache('bob', store).save('user', entry(1));
  storage.setItem('lt_unit', 'metric');
  removeFeedCaches(store);
  expect(storage.snapshot()).toEqual({[CLIENT_ID_KEY]: id, lt_unit: 'metric'});
  expect(feedClientId(store)).toBe(id);
  expect(id).toMatch(/^[0-9a-f-]{36}$/);
});
