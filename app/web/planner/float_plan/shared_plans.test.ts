import {describe, expect, it} from 'vitest';

import type {Route} from '../route/route_model';
import {planView, SHARED_PLANS_CLOCK_MS, sharedPlanTitle, visiblePlans} from './shared_plans';

const plan = (points: [number, number, string?][], name = ''): Route => ({
  id: 'p',
  name,
  waypoints: points.map(([lat, lon, label = ''], i) => ({id: `w${i}`, name: label, lat, lon, via: 'placed'})),
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 0,
});

describe('float plans shared with the user', () => {
  it('hides a plan within one clock step of the access ending', () => {
    const now = 1_000_000;
    const entries = [
      {vid: 'a', vesselName: null, plan: plan([[1, 1]]), accessEnd: now + 10_000},
      {vid: 'b', vesselName: null, plan: plan([[1, 1]]), accessEnd: null},
      {vid: 'c', vesselName: null, plan: plan([]), accessEnd: null},
    ];
    expect(visiblePlans(entries, now).map((e) => e.vid)).toEqual(['a', 'b']);
    expect(visiblePlans(entries, now + SHARED_PLANS_CLOCK_MS).map((e) => e.vid)).toEqual(['b']);
  });

  it('titles a plan by its name, its ends or its one point', () => {
    expect(sharedPlanTitle(plan([[1, 1]], 'Out to the reef'))).toBe('Out to the reef');
    expect(
      sharedPlanTitle(
        plan([
          [42.1, -87.5, 'Dock'],
          [-41.25, 174.75],
        ]),
      ),
    ).toBe('Dock → 41.2500° S, 174.7500° E');
    expect(sharedPlanTitle(plan([[42.1, -87.5]]))).toBe('42.1000° N, 87.5000° W');
    expect(sharedPlanTitle(plan([]))).toBe('Float plan');
  });

  it('frames the whole plan', () => {
    expect(
      planView(
        plan([
          [42, -88],
          [43, -86],
        ]),
      ),
    ).toEqual({lat: 42.5, lon: -87, zoom: 8});
    expect(planView(plan([[42, -88]]))?.zoom).toBe(15);
    expect(planView(plan([]))).toBeNull();
  });
});
