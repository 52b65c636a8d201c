// The Trips tab: behind the navigation warning, the library, the new-route form, a trip and the
// route editor, with the header's way to Trip Settings. Everything reloads when settings change.
// A member who may not change the vessel's settings reads the owner's routes: the route they open
// is kept here, never written as the one being edited.

import './planner.css';

import {type ReactNode, useState} from 'react';

import {useStored, useStoredText} from '../../base/use_stored';
import {readVesselLocation, VESSEL_LOCATION_KEY} from '../../vessel/location';
import {useSettingsRights} from '../../vessel/use_settings_rights';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {usePublishedPlan} from '../float_plan/use_published_plan';
import {depthUnit} from '../route/planner_settings';
import type {Route} from '../route/route_model';
import {
  findRoute,
  libraryChangedBy,
  parseLibrary,
  saveLibrary,
  TRIP_LIBRARY_KEY,
  type TripLibrary,
} from '../route/trip_library';
import {LibraryView} from './LibraryView';
import {NavAcknowledgementGate} from './NavAcknowledgement';
import {NewRouteForm} from './NewRouteForm';
import {type PlannerServices, plannerServices} from './planner_services';
import {RouteView} from './RouteView';
import {TripView} from './TripView';
import {emptyRoute, forgetEditorKeys, openAsCurrent, useRouteEditor} from './use_route_editor';

/** What a reader's editor holds while the route they opened is gone: it is never shown. */
const NO_ROUTE = emptyRoute(0);

export type TripsMode = 'list' | 'new' | 'trip' | 'route';

/** What a member who may not change settings cannot do here, for the sentence naming their role. */
export const PLANNER_CHANGES = 'change its saved routes and trips';
export const ROUTE_GONE = 'That route is no longer in your saved list.';

const parseLibraryText = (text: string | null): TripLibrary => {
  try {
    return parseLibrary(text === null || text === '' ? null : (JSON.parse(text) as unknown));
  } catch {
    return parseLibrary(null);
  }
};
const readLocation = () => {
  const location = readVesselLocation();
  return location ? {lat: location.lat, lon: location.lon} : null;
};

export interface TripsScreenProps {
  /** The shell's help and account buttons. */
  headerEnd?: ReactNode;
  onTripSettings: () => void;
  services?: PlannerServices;
}

export function TripsScreen(props: TripsScreenProps) {
  return (
    <NavAcknowledgementGate>
      <TripsView {...props} />
    </NavAcknowledgementGate>
  );
}

/** Where the view was, kept for the app run: Trip Settings and the other tabs leave and come back. */
const place: {mode: TripsMode; tripId: string | null; routeId: string | null} = {
  mode: 'list',
  tripId: null,
  routeId: null,
};

/**
 * Starts the view afresh at the library, for tests that start a new run.
 * @internal
 */
export function forgetTripsPlace(): void {
  place.mode = 'list';
  place.tripId = null;
  place.routeId = null;
  forgetEditorKeys();
}

function TripsView({headerEnd, onTripSettings, services = plannerServices()}: TripsScreenProps) {
  const [chosenMode, setModeState] = useState<TripsMode>(place.mode);
  const [tripId, setTripIdState] = useState<string | null>(place.tripId);
  const setMode = (next: TripsMode) => {
    place.mode = next;
    setModeState(next);
  };
  const setTripId = (next: string | null) => {
    place.tripId = next;
    setTripIdState(next);
  };
  const [routeId, setRouteIdState] = useState<string | null>(place.routeId);
  const rights = useSettingsRights(PLANNER_CHANGES);
  // A reader has no new route to make: the form is the library for them.
  const mode = chosenMode === 'new' && !rights.mayChange ? 'list' : chosenMode;
  const library = useStored(TRIP_LIBRARY_KEY, parseLibraryText);
  const viewed = rights.mayChange ? null : routeId === null ? null : findRoute(library, routeId);
  const editor = useRouteEditor(services, mode === 'route', rights.mayChange ? null : (viewed ?? NO_ROUTE));
  const vessel = useStored(VESSEL_LOCATION_KEY, readLocation);
  const vid = useStoredText(ACTIVE_VEHICLE_KEY) || null;
  const published = usePublishedPlan(vid, services.cloud);
  const unit = editor.settings.distanceUnit;
  const depth = depthUnit();
  const openRoute = (route: Route) => {
    if (rights.mayChange) openAsCurrent(route);
    place.routeId = route.id;
    setRouteIdState(route.id);
    setMode('route');
  };
  const back = (
    <button type="button" onClick={() => setMode('list')}>
      ← All routes
    </button>
  );
  return (
    <section className="planner-screen" aria-label="Trips">
      <header className="planner-header">
        <h2>Trips</h2>
        <button type="button" onClick={onTripSettings}>
          ⚙️ Trip Settings
        </button>
        {headerEnd}
      </header>
      {mode === 'list' && (
        <LibraryView
          library={library}
          unit={unit}
          defaultSpeedKts={editor.settings.defaultSpeedKts}
          now={services.now}
          refusal={rights.refusal}
          changedBy={libraryChangedBy()}
          published={published}
          onNew={() => setMode('new')}
          onOpenRoute={openRoute}
          onOpenTrip={(trip) => {
            setTripId(trip.id);
            setMode('trip');
          }}
          onSave={saveLibrary}
        />
      )}
      {mode === 'new' && (
        <NewRouteForm
          search={services.search}
          bias={vessel}
          defaultSpeedKts={editor.settings.defaultSpeedKts}
          now={services.now}
          onCancel={() => setMode('list')}
          onCreate={(route) => {
            editor.save(route);
            setMode('route');
            editor.build();
          }}
        />
      )}
      {mode === 'trip' && (
        <TripView
          library={library}
          tripId={tripId}
          unit={unit}
          depthUnit={depth}
          vessel={vessel}
          defaultSpeedKts={editor.settings.defaultSpeedKts}
          now={services.now}
          refusal={rights.refusal}
          onBack={() => setMode('list')}
          onOpenRoute={openRoute}
          onSave={saveLibrary}
        />
      )}
      {mode === 'route' && !rights.mayChange && viewed === null && (
        <section className="planner-route" aria-label="Route editor">
          {back}
          <p>{ROUTE_GONE}</p>
        </section>
      )}
      {mode === 'route' && (rights.mayChange || viewed !== null) && (
        <RouteView
          editor={editor}
          search={services.search}
          vessel={vessel}
          vid={vid}
          depthUnit={depth}
          refusal={rights.refusal}
          cloud={services.cloud ?? {}}
          onBack={() => setMode('list')}
        />
      )}
    </section>
  );
}
