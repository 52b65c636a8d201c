// The dashboard's layout operations, the history range and the page buttons' visibility.

import {describe, expect, it} from 'vitest';

import type {VesselDevice} from '../../vessel/vehicle_manager';
import {
  EMPTY_LAYOUT,
  isPageShown,
  moveTile,
  orderedTiles,
  parseLayout,
  parseRange,
  tileColumnSpan,
  toggleHidden,
  togglePage,
  toggleWide,
} from './layout';
import {positionPill} from './texts';
import {formatTrendValue, trendBand, trendGeometry} from './trend';

const IDS = ['a', 'b', 'c', 'd'];

describe('the tile order', () => {
  it('puts tiles added after a custom order after the ordered ones', () => {
    const layout = {...EMPTY_LAYOUT, order: ['c', 'gone', 'a', 'c']};
    expect(orderedTiles([...IDS, 'new'], layout)).toEqual(['c', 'a', 'b', 'd', 'new']);
  });

  it.each<[string, string, -1 | 1, string[], string[]]>([
    ['the first visible tile earlier changes nothing', 'a', -1, [], ['a', 'b', 'c', 'd']],
    ['the last tile later changes nothing', 'd', 1, [], ['a', 'b', 'c', 'd']],
    ['a tile later swaps it with its neighbour', 'a', 1, [], ['b', 'a', 'c', 'd']],
    ['a tile next to a hidden one skips over it', 'a', 1, ['b'], ['c', 'b', 'a', 'd']],
    ['the first visible tile after a hidden first one stays', 'b', -1, ['a'], ['a', 'b', 'c', 'd']],
  ])('moving %s', (_name, id, step, hidden, order) => {
    const moved = moveTile(id, step, IDS, {...EMPTY_LAYOUT, hidden});
    expect(orderedTiles(IDS, moved)).toEqual(order);
    expect(moved.hidden).toEqual(hidden);
  });

  it('toggles hidden and wide tiles both ways', () => {
    const hidden = toggleHidden('b', EMPTY_LAYOUT);
    expect(hidden.hidden).toEqual(['b']);
    expect(toggleHidden('b', hidden).hidden).toEqual([]);
    expect(toggleWide('c', toggleWide('c', EMPTY_LAYOUT)).wide).toEqual([]);
    expect(tileColumnSpan(true, 2)).toBe('span 2');
    expect(tileColumnSpan(true, 1)).toBeUndefined();
    expect(tileColumnSpan(false, 3)).toBeUndefined();
  });

  it('reads a stored layout per vessel, dropping what is not text', () => {
    const text = JSON.stringify({v1: {order: ['a', 3, null], hidden: 'b', wide: ['c']}});
    expect(parseLayout(text, 'v1')).toEqual({order: ['a'], hidden: [], wide: ['c']});
    expect(parseLayout(text, 'v2')).toEqual(EMPTY_LAYOUT);
    expect(parseLayout('{not json', 'v1')).toEqual(EMPTY_LAYOUT);
  });

  it('reads an unknown or missing range as 48 hours', () => {
    expect(parseRange('6h')).toBe('6h');
    expect(parseRange('2d')).toBe('all');
    expect(parseRange(null)).toBe('all');
  });
});

describe('the page buttons', () => {
  const sensor = (role: string, enabled = true): VesselDevice => ({id: role, type: 'shelly_sensor', role, enabled});
  const valve: VesselDevice = {id: 'v', type: 'linktap_valve'};

  it('hides the water button without a valve unless the member chose to show it', () => {
    expect(isPageShown('water', [sensor('Flood Sensor')], {})).toBe(false);
    expect(isPageShown('water', [valve], {})).toBe(true);
    expect(isPageShown('water', [{...valve, enabled: false}], {})).toBe(false);
    const chosen = togglePage('water', [], {});
    expect(chosen).toEqual({water: true});
    expect(isPageShown('water', [], chosen)).toBe(true);
  });

  it('stores the opposite of the effective state, and never hides the dashboard', () => {
    expect(togglePage('location', [], {})).toEqual({location: false});
    expect(togglePage('flood', [sensor('Flood Sensor')], {})).toEqual({flood: false});
    expect(togglePage('power', [sensor('Switch', false)], {})).toEqual({power: true});
    expect(togglePage('dashboard', [], {})).toEqual({});
  });
});

describe('the trend line', () => {
  it('widens a flat series to a narrow band around its value, drawn across the middle', () => {
    const {lo, hi} = trendBand([12.8, 12.8, 12.8]);
    expect(hi - lo).toBeCloseTo(0.128, 6);
    expect((lo + hi) / 2).toBeCloseTo(12.8, 9);
    const geometry = trendGeometry([
      {t: 0, v: 12.8},
      {t: 1000, v: 12.8},
    ]);
    expect(geometry?.xy.map((p) => p.y)).toEqual([32, 32]);
    expect(geometry?.xy.map((p) => p.x)).toEqual([3, 237]);
  });

  it('places points by index when every time is equal, and needs two points', () => {
    const geometry = trendGeometry([
      {t: 5, v: 1},
      {t: 5, v: 2},
      {t: 5, v: 3},
    ]);
    expect(geometry?.xy).toEqual([
      {x: 3, y: 61},
      {x: 120, y: 32},
      {x: 237, y: 3},
    ]);
    expect(trendGeometry([{t: 1, v: 1}])).toBeNull();
    expect(trendBand([0, 0])).toEqual({lo: -0.0000005, hi: 0.0000005});
  });

  it('formats values to at most two decimals', () => {
    expect([12.345, 12.8, 3].map(formatTrendValue)).toEqual(['12.35', '12.8', '3']);
  });
});

describe('the position pill', () => {
  it('gives hemispheres and four decimals', () => {
    expect(positionPill(-33.86791, 151.20732)).toBe('33.8679° S, 151.2073° E');
    expect(positionPill(47.6, -122.33)).toBe('47.6000° N, 122.3300° W');
  });
});
