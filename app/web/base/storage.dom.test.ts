import {describe, expect, it, vi} from 'vitest';

import {KeyValueStore, localStore, removeAccountKeys, sessionStore} from './storage';

describe('reading stored values', () => {
  const cases: {stored: string | null; text: string | null; json: unknown; list: unknown[]; record: object}[] = [
    {stored: null, text: null, json: undefined, list: [], record: {}},
    {stored: '[1,"a"]', text: '[1,"a"]', json: [1, 'a'], list: [1, 'a'], record: {}},
    {stored: '{"a":1}', text: '{"a":1}', json: {a: 1}, list: [], record: {a: 1}},
    {stored: '{"a":', text: '{"a":', json: undefined, list: [], record: {}},
    {stored: 'null', text: 'null', json: null, list: [], record: {}},
    {stored: '"text"', text: '"text"', json: 'text', list: [], record: {}},
    {stored: '', text: '', json: undefined, list: [], record: {}},
  ];
  for (const c of cases) {
    it(`${JSON.stringify(c.stored)} reads as its value or its empty form`, () => {
      if (c.stored !== null) localStorage.setItem('lt_key', c.stored);
      expect(localStore.text('lt_key')).toBe(c.text);
      expect(localStore.json('lt_key')).toEqual(c.json);
      expect(localStore.list('lt_key')).toEqual(c.list);
      expect(localStore.record('lt_key')).toEqual(c.record);
    });
  }

  it('a corrupt list reads as empty and is replaced on the next save', () => {
    localStorage.setItem('lt_vehicles', '[{"id":"v1"');
    expect(localStore.list('lt_vehicles')).toEqual([]);
    localStore.setJson('lt_vehicles', [{id: 'v2'}]);
    expect(localStorage.getItem('lt_vehicles')).toBe('[{"id":"v2"}]');
  });

  it('keeps local and session storage apart', () => {
    sessionStore.setText('login_error', 'x');
    expect(localStore.text('login_error')).toBeNull();
    expect(sessionStorage.getItem('login_error')).toBe('x');
  });
});

describe('storage that throws', () => {
  const broken = () => {
    const fail = () => {
      throw new DOMException('denied', 'SecurityError');
    };
    return {
      getItem: fail,
      setItem: fail,
      removeItem: fail,
      key: fail,
      clear: fail,
      get length(): number {
        return fail();
      },
    } as Storage;
  };

  it('reads as absent and drops writes silently', () => {
    const store = new KeyValueStore(broken);
    expect(store.text('k')).toBeNull();
    expect(store.list('k')).toEqual([]);
    expect(store.record('k')).toEqual({});
    expect(() => {
      store.setText('k', 'v');
      store.setJson('k', {a: 1});
      store.remove('k');
    }).not.toThrow();
    expect(store.keys()).toEqual([]);
  });

  it('a full storage drops the write', () => {
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    try {
      expect(() => localStore.setJson('lt_big', 'x'.repeat(10))).not.toThrow();
    } finally {
      setItem.mockRestore();
    }
    expect(localStore.text('lt_big')).toBeNull();
  });

  it('a value that cannot be written as JSON is not written', () => {
    const cyclic: {self?: unknown} = {};
    cyclic.self = cyclic;
    localStore.setJson('lt_cyclic', cyclic);
    expect(localStore.text('lt_cyclic')).toBeNull();
  });
});

describe('an account change', () => {
  it("keeps the device's preferences and removes the account's data", () => {
    const kept = ['lt_unit', 'lt_tz', 'lt_alarm_sound', 'lt_data_owner_uid', 'sw.feed.clientId', 'ovi_install_id'];
    const removed = ['lt_vehicles', 'lt_gateway_ip', 'lt_event_log_valve1', 'lt_event_log_valve2', 'sh_server'];
    for (const key of [...kept, ...removed]) localStorage.setItem(key, '1');
    removeAccountKeys();
    expect(localStore.keys().sort()).toEqual([...kept].sort());
  });
});
