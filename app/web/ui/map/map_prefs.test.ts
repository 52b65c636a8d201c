import {describe, expect, it} from 'vitest';
import type {KeyValueStore} from '../../base/storage';
import {memoryStore} from '../../testing/memory_storage';
import {DEFAULT_MAP_PREFS, MAP_VIEW_KEY, migrateMapPrefs, parseMapPrefs} from './map_prefs';

/** What the map shows after start-up's migration, as the map reads it. */
function readMapPrefs(store: KeyValueStore) {
  migrateMapPrefs(store);
  return parseMapPrefs(store.text(MAP_VIEW_KEY));
}

describe('map preferences', () => {
  it('converts the older keys once and leaves only the current one', () => {
    const cases: [Record<string, string>, Partial<typeof DEFAULT_MAP_PREFS>][] = [
      [{lt_map_noaa_charts: '0', lt_map_base: 'imagery'}, {view: 'satellite'}],
      [
        {lt_map_noaa_charts: '0', lt_map_overlays: '["bathy","ienc"]'},
        {view: 'relief', ienc: true},
      ],
      [{lt_map_noaa_charts: '0', lt_map_base: 'osm'}, {view: 'street'}],
      [{lt_map_base: 'imagery', lt_map_overlays: 'not json'}, {view: 'chart'}],
    ];
    for (const [stored, expected] of cases) {
      const {storage, store} = memoryStore();
      for (const [key, value] of Object.entries(stored)) storage.setItem(key, value);
      expect(readMapPrefs(store)).toEqual({...DEFAULT_MAP_PREFS, ...expected});
      expect(
        Object.keys(Object.fromEntries(Array.from({length: storage.length}, (_, i) => [storage.key(i), 1]))),
      ).toEqual([MAP_VIEW_KEY]);
    }
  });

  it('keeps a current choice over the older keys, which still go', () => {
    const {storage, store} = memoryStore();
    storage.setItem(MAP_VIEW_KEY, JSON.stringify({view: 'street'}));
    storage.setItem('lt_map_base', 'imagery');
    expect(readMapPrefs(store).view).toBe('street');
    expect(storage.getItem('lt_map_base')).toBeNull();
  });

  it('gives each unreadable member its default and clamps the relief opacity', () => {
    expect(parseMapPrefs(JSON.stringify({view: 'moon', ienc: 'yes', seamarks: false, reliefOpacity: 10}))).toEqual({
      ...DEFAULT_MAP_PREFS,
      seamarks: false,
      reliefOpacity: 30,
    });
    expect(parseMapPrefs(JSON.stringify({reliefOpacity: 72.6})).reliefOpacity).toBe(73);
    expect(parseMapPrefs('{broken')).toEqual(DEFAULT_MAP_PREFS);
    expect(parseMapPrefs(null)).toEqual(DEFAULT_MAP_PREFS);
  });
});
