// A page that shows the Trips tab for the browser tests, built from the real screen with its own
// services, over a library of one saved route (or, with "?settings", the Trip Settings page), as
// the vessel's owner sees it unless a test stored another role first. No draft is set, so nothing
// is built or checked.

import {provideStandIns} from '../stand_ins';
import '../../ui/theme.css';

import {createElement} from 'react';
import {createRoot} from 'react-dom/client';

import {localStore} from '../../base/storage';
import {TripSettingsScreen} from '../../planner/screens/TripSettingsScreen';
import {TripsScreen} from '../../planner/screens/TripsScreen';

// Where start-up has not run: its seams' stand-ins, which this page provides over where it needs more.
provideStandIns();

if (localStore.text('lt_my_role') === null) {
  localStore.setText('lt_my_role', 'coowner');
  localStore.setText('lt_is_owner', '1');
}
// The plain street tiles, whose host every test build has.
if (localStore.text('lt_map_view') === null) localStore.setJson('lt_map_view', {view: 'street', seamarks: false});
if (localStore.text('lt_trip_library') === null) {
  localStore.setJson('lt_trip_library', {
    routes: [
      {
        id: 'harbour',
        name: 'Harbour run',
        waypoints: [
          {id: 'a', name: 'Inner mark', lat: 50.1, lon: -4.2, via: 'placed'},
          {id: 'b', name: 'Outer mark', lat: 50.12, lon: -4.16, via: 'placed'},
        ],
        plannedSpeedKts: 5,
        departAt: null,
        updatedAt: 1,
      },
    ],
    trips: [],
  });
}

const container = document.getElementById('root');
if (container)
  createRoot(container).render(
    new URLSearchParams(window.location.search).has('settings')
      ? createElement(TripSettingsScreen, {onBack: () => {}})
      : createElement(TripsScreen, {onTripSettings: () => {}}),
  );
