// A page that shows the route map card for the browser tests, built from the real component: a
// route with depth marks of every kind along it and one charted wreck beside it.

import {provideStandIns} from '../stand_ins';
import '../../ui/theme.css';

import {createElement} from 'react';
import {createRoot} from 'react-dom/client';

import {localStore} from '../../base/storage';
import type {AttributedHazard, DepthSample} from '../../planner/depth_check/depth_check';
import type {Route} from '../../planner/route/route_model';
import {RouteMapCard} from '../../planner/screens/RouteMapCard';

// Where start-up has not run: its seams' stand-ins, which this page provides over where it needs more.
provideStandIns();

// The plain street tiles, whose host every test build has.
localStore.setJson('lt_map_view', {view: 'street', seamarks: false});

const route: Route = {
  id: 'r',
  name: '',
  waypoints: [
    {id: 'a', name: 'Inner mark', lat: 50.1, lon: -4.2, via: 'placed'},
    {id: 'b', name: 'Outer mark', lat: 50.1, lon: -4.1, via: 'placed'},
  ],
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 0,
};

// Samples along the route every 0.01° of longitude (about 715 m): a stretch with no chart data,
// one too shallow, and one across an obstruction.
const verdicts: [DepthSample['verdict'], number | null][] = [
  ['clear', 6],
  ['unknown', null],
  ['unknown', null],
  ['unknown', null],
  ['clear', 6],
  ['shallow', 1.2],
  ['shallow', 0.9],
  ['clear', 6],
  ['hazard', 2],
  ['hazard', 2],
  ['clear', 6],
];
const samples: DepthSample[] = verdicts.map(([verdict, depthM], i) => ({
  lat: 50.1,
  lon: -4.2 + i / 100,
  verdict,
  depthM,
}));

const wreck = {lat: 50.1006, lon: -4.15, objectClass: 'WRECKS', valsouM: null, watlev: 3} as AttributedHazard['hazard'];
const dangers: AttributedHazard[] = [{hazard: wreck, sampleIndex: 5, legIndex: 0, sampleDistanceM: 67}];

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    createElement(RouteMapCard, {route, vessel: null, samples, dangers, unit: 'nautical', depthUnit: 'm'}),
  );
}
