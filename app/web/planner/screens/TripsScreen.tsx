// The Trips tab: behind the navigation warning, the library, the new-route form, a trip and the
// route editor, with the header's way to Trip Settings. Everything reloads when settings change.

import './planner.css';

import {type ReactNode, useState} from 'react';

import {useStored, useStoredText} from '../../base/use_stored';
import {readVesselLocation, VESSEL_LOCATION_KEY} from '../../vessel/location';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {depthUnit} from '../route/planner_settings';
import type {Route} from '../route/route_model';
import {parseLibrary, saveLibrary, TRIP_LIBRARY_KEY, type TripLibrary} from '../route/trip_library';
import {LibraryView} from './LibraryView';
import {NavAcknowledgementGate} from './NavAcknowledgement';
import {NewRouteForm} from './NewRouteForm';
import {type PlannerServices, plannerServices} from './planner_services';
import {RouteView} from './RouteView';
import {TripView} from './TripView';
import {forgetEditorKeys, openAsCurrent, useRouteEditor} from './use_route_editor';

export type TripsMode = 'list' | 'new' | 'trip' | 'route';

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
const place: {mode: TripsMode; tripId: string | null} = {mode: 'list', tripId: null};

/**
 * Starts the view afresh at the library, for tests that start a new run.
 * @internal
 */
export function forgetTripsPlace(): void {
  place.mode = 'list';
  place.tripId = null;
  forgetEditorKeys();
}

function TripsView({headerEnd, onTripSettings, services = plannerServices()}: TripsScreenProps) {
  const [mode, setModeState] = useState<TripsMode>(place.mode);
  const [tripId, setTripIdState] = useState<string | null>(place.tripId);
  const setMode = (next: TripsMode) => {
    place.mode = next;
    setModeState(next);
  };
  const setTripId = (next: string | null) => {
    place.tripId = next;
    setTripIdState(next);
  };
  const editor = useRouteEditor(services, mode === 'route');
  const library = useStored(TRIP_LIBRARY_KEY, parseLibraryText);
  const vessel = useStored(VESSEL_LOCATION_KEY, readLocation);
  const vid = useStoredText(ACTIVE_VEHICLE_KEY) || null;
  const unit = editor.settings.distanceUnit;
  const depth = depthUnit();
  const openRoute = (route: Route) => {
    openAsCurrent(route);
    setMode('route');
  };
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
          now={services.now}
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
          now={services.now}
          onBack={() => setMode('list')}
          onOpenRoute={openRoute}
          onSave={saveLibrary}
        />
      )}
      {mode === 'route' && (
        <RouteView
          editor={editor}
          search={services.search}
          vessel={vessel}
          vid={vid}
          depthUnit={depth}
          onBack={() => setMode('list')}
        />
      )}
    </section>
  );
}
