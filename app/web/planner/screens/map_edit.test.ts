import {describe, expect, it} from 'vitest';

import type {LegSegment} from '../grid/leg_result';
import type {Route} from '../route/route_model';
import {buildMarkSamples, depthRuns, runLengthM} from './depth_marks';
import {addWaypoint, isTap, openingCamera, waypointBox} from './map_edit';

const route = (points: [number, number][]): Route => ({
  id: 'r',
  name: '',
  waypoints: points.map(([lat, lon], i) => ({id: `w${i}`, name: '', lat, lon, via: 'placed'})),
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 0,
});

describe('the route map', () => {
  it('opens on the vessel, else the waypoints, else the middle of the country', () => {
    const two = route([
      [42, -70],
      [43, -71],
    ]);
    expect(openingCamera(two, {lat: 10, lon: 20})).toEqual({lat: 10, lon: 20, zoom: 10});
    expect(openingCamera(two, null)).toEqual({lat: 42.5, lon: -70.5, zoom: 10});
    expect(openingCamera(route([]), null)).toEqual({lat: 39.5, lon: -98.35, zoom: 4});
    expect(waypointBox(two.waypoints)).toEqual([
      [-71, 42],
      [-70, 43],
    ]);
  });

  it('takes a press of 8 px or less as a tap and adds an unnamed waypoint at the end', () => {
    expect([isTap(0, 8), isTap(6, 6)]).toEqual([true, false]);
    const added = addWaypoint(route([[42, -70]]), {lat: 42.5, lon: -70.5});
    expect(added.id).toMatch(/^wp_[a-z0-9]{9}$/);
    expect(added.route.waypoints.at(-1)).toEqual({id: added.id, name: '', lat: 42.5, lon: -70.5, via: 'placed'});
  });

  it('marks a built route from its segments, ending with the last one', () => {
    const segment = (lat: number, verdict: LegSegment['verdict'], depthM: number | null): LegSegment => ({
      from: {lat, lon: 0},
      to: {lat: lat + 0.01, lon: 0},
      distanceM: 1112,
      verdict,
      cellClass: 'unknown',
      shallowestChartedDepthM: depthM,
      cellCount: 1,
      cellsWithNoChartedDepth: 0,
    });
    const samples = buildMarkSamples([
      segment(0, 'clear', 5),
      segment(0.01, 'hazard', null),
      segment(0.02, 'hazard', 1),
    ]);
    expect(samples.map((s) => [s.lat, s.verdict])).toEqual([
      [0, 'clear'],
      [0.01, 'hazard'],
      [0.02, 'hazard'],
      [0.03, 'hazard'],
    ]);
    const [run] = depthRuns(samples);
    expect([run?.samples.length, run?.shallowestM, Math.round(runLengthM(run!))]).toEqual([3, 1, 2224]);
  });
});
