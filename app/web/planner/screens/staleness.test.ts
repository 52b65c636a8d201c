import {describe, expect, it, vi} from 'vitest';

import type {Route, Waypoint} from '../route/route_model';
import {afterEdit, afterKeysChange, boatKey, delayedRecheck, routeKey, showsPreview} from './staleness';

const wp = (id: string, lat: number, via: Waypoint['via'] = 'placed'): Waypoint => ({id, name: '', lat, lon: -70, via});
const route = (waypoints: Waypoint[]): Route => ({
  id: 'r',
  name: '',
  waypoints,
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 0,
});
const base = route([wp('a', 42), wp('m', 42.5, 'routed'), wp('b', 43)]);

describe('stale results', () => {
  it('keys the route by its points and the boat by draft and clearance', () => {
    expect(routeKey(base)).toBe('r:42,-70;42.5,-70;43,-70');
    expect(boatKey({draftM: 1.5, keelClearanceM: null})).toBe('1.5:null');
  });

  it('rebuilds after a placed waypoint moves and only re-checks depths after a routed one moves', () => {
    const movedPlaced = route([wp('a', 42.1), wp('m', 42.5, 'routed'), wp('b', 43)]);
    const movedRouted = route([wp('a', 42), wp('m', 42.6, 'routed'), wp('b', 43)]);
    expect(afterEdit(base, movedPlaced, 'map')).toEqual({build: true, recheckDepths: false});
    expect(afterEdit(base, movedRouted, 'map')).toEqual({build: false, recheckDepths: true});
    expect(afterEdit(base, movedRouted, 'table')).toEqual({build: false, recheckDepths: false});
    expect(afterEdit(route([wp('a', 1, 'routed')]), route([wp('a', 2, 'routed')]), 'map').recheckDepths).toBe(false);
  });

  it('discards results on either key and rebuilds an open route for a new boat', () => {
    const keys = {route: 'r:1', boat: '1:null'};
    const open = {routeViewOpen: true, placedCount: 2};
    expect(afterKeysChange(keys, {...keys, boat: '2:null'}, open)).toEqual({discard: true, build: true});
    expect(afterKeysChange(keys, {...keys, route: 'r:2'}, open)).toEqual({discard: true, build: false});
    expect(afterKeysChange(keys, {...keys, boat: '2:null'}, {...open, placedCount: 1}).build).toBe(false);
    expect(afterKeysChange(keys, keys, open)).toEqual({discard: false, build: false});
  });

  it('draws the joined plan as a preview only while it differs from the route', () => {
    expect(showsPreview(base, base.waypoints)).toBe(false);
    expect(showsPreview(base, base.waypoints.slice(0, 2))).toBe(true);
    expect(showsPreview(base, [wp('a', 42), wp('m', 42.4), wp('b', 43)])).toBe(true);
    expect(showsPreview(base, null)).toBe(false);
  });

  it('re-checks depths 700 ms after the last of several edits', () => {
    vi.useFakeTimers();
    try {
      const run = vi.fn();
      const recheck = delayedRecheck(run);
      recheck.edited();
      vi.advanceTimersByTime(600);
      recheck.edited();
      vi.advanceTimersByTime(600);
      expect(run).not.toHaveBeenCalled();
      vi.advanceTimersByTime(100);
      expect(run).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
