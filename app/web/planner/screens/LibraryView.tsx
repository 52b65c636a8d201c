// The library of saved routes and trips: each route with its figures, share and delete, routes
// ticked and grouped into a trip, and each trip with its totals and what it misses. Who changed it
// from elsewhere is said; a deleted route's float plan is withdrawn with it, and a plan left
// published without its route is shown to withdraw. A member who may not change the vessel's
// settings reads and shares the routes, and is told why nothing else is offered.

import {useState} from 'react';

import {type KeyWriter, writerName} from '../../vessel/key_writers';
import {formatDateTime} from '../../vessel/time';
import {OrphanFloatPlan} from '../float_plan/OrphanFloatPlan';
import {ShareButton} from '../float_plan/ShareButton';
import {shareLink} from '../float_plan/share_link';
import {deletedNotWithdrawn, deletedWithdrawn, WITHDRAWN} from '../float_plan/texts';
import type {PublishedPlan} from '../float_plan/use_published_plan';
import {newRouteId} from '../route/ids';
import {type Route, routeAtSpeed, routeDisplayName, routeSummary, stopCount} from '../route/route_model';
import {
  deleteRoute,
  deleteTrip,
  resolveTrip,
  type Trip,
  type TripLibrary,
  tripAsRoute,
  tripDisplayName,
  tripTotals,
  upsertTrip,
} from '../route/trip_library';
import {type DistanceUnit, formatDistance, formatDuration} from '../route/units';
import {changedByText, deleteRouteQuestion, selectedText, stopsText, unreadableText} from './library_texts';

export const EMPTY_LIBRARY =
  'Nothing planned yet. A route is where you are leaving from, where you are going, and up to ten stops in between — the path around what your boat cannot cross is worked out for you from the charts.';
export const EMPTY_LIBRARY_TRIPS =
  'Several routes can then be grouped into one trip, and a trip adds them up end to end.';
export const TRIP_PATH_NOTE =
  'It goes as one path — the stretches between routes travel with it, drawn straight, and nobody planned those.';

const counted = (n: number, one: string) => `${n} ${n === 1 ? one : `${one}s`}`;

export function routeFigures(route: Route, unit: DistanceUnit): string {
  const summary = routeSummary(route);
  let text = `${formatDistance(summary.distanceM, unit)}${stopsText(stopCount(route))}`;
  if (summary.durationSec !== null) text += ` · ${formatDuration(summary.durationSec)}`;
  if (route.departAt !== null) text += ` · leaves ${formatDateTime(route.departAt)}`;
  return text;
}

export interface LibraryViewProps {
  library: TripLibrary;
  unit: DistanceUnit;
  /** The planner's default speed, for the figures of a route that has none of its own. */
  defaultSpeedKts: number | null;
  now: () => number;
  /** Why this member may not change the library; empty when they may. */
  refusal: string;
  /** Who last changed the library from elsewhere; null when this device did. */
  changedBy: KeyWriter | null;
  published: PublishedPlan;
  onNew: () => void;
  onOpenRoute: (route: Route) => void;
  onOpenTrip: (trip: Trip) => void;
  onSave: (library: TripLibrary) => void;
}

function Confirm({question, onYes, onNo}: {question: string; onYes: () => void; onNo: () => void}) {
  return (
    <div className="planner-confirm" role="alertdialog" aria-label={question}>
      <p>{question}</p>
      <button type="button" onClick={onYes}>
        Delete
      </button>
      <button type="button" onClick={onNo}>
        Cancel
      </button>
    </div>
  );
}

export function LibraryView({
  library,
  unit,
  defaultSpeedKts,
  now,
  refusal,
  changedBy,
  published,
  onNew,
  onOpenRoute,
  onOpenTrip,
  onSave,
}: LibraryViewProps) {
  const [ticked, setTicked] = useState<string[]>([]);
  const [asking, setAsking] = useState<{kind: 'route' | 'trip'; id: string} | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const mayChange = refusal === '';
  const unreadable = unreadableText(library.droppedRoutes, library.droppedTrips);
  const chosen = library.routes.filter((route) => ticked.includes(route.id));
  const empty = library.routes.length === 0 && library.trips.length === 0;
  const orphan = published.plan && !library.routes.some((route) => route.id === published.plan?.id);
  const atSpeed = (route: Route) => routeAtSpeed(route, defaultSpeedKts);
  const deleteWithPlan = (route: Route, name: string) => {
    setNote(null);
    onSave(deleteRoute(library, route.id));
    if (published.plan?.id !== route.id) return;
    published.withdraw().then(
      () => setNote(deletedWithdrawn(name)),
      () => setNote(deletedNotWithdrawn(name)),
    );
  };
  return (
    <section className="planner-library" aria-label="Library">
      {unreadable && <p role="alert">{unreadable}</p>}
      <header className="planner-section-head">
        <h3>Your routes</h3>
        {mayChange && (
          <button type="button" onClick={onNew}>
            + New route
          </button>
        )}
      </header>
      {!mayChange && <p className="planner-muted">{refusal}</p>}
      {changedBy && (
        <p className="planner-muted">{changedByText(writerName(changedBy), formatDateTime(changedBy.at))}</p>
      )}
      {note && <p role="status">{note}</p>}
      {empty && (
        <>
          <p>{EMPTY_LIBRARY}</p>
          {mayChange && <p>{EMPTY_LIBRARY_TRIPS}</p>}
        </>
      )}
      <ul className="planner-rows">
        {library.routes.map((route) => {
          const name = routeDisplayName(route);
          const inTrips = library.trips.filter((trip) => trip.routeIds.includes(route.id)).length;
          return (
            <li key={route.id} className="planner-row">
              {mayChange && (
                <input
                  type="checkbox"
                  aria-label={`Select ${name} for a trip`}
                  checked={ticked.includes(route.id)}
                  onChange={(event) =>
                    setTicked(event.target.checked ? [...ticked, route.id] : ticked.filter((id) => id !== route.id))
                  }
                />
              )}
              <button type="button" className="planner-row-open" onClick={() => onOpenRoute(route)}>
                <span className="planner-row-name">{name}</span>
                <span className="planner-row-figures">{routeFigures(atSpeed(route), unit)}</span>
              </button>
              <ShareButton label="Share" link={shareLink(atSpeed(route))} />
              {mayChange && (
                <button type="button" onClick={() => setAsking({kind: 'route', id: route.id})}>
                  Delete
                </button>
              )}
              {mayChange && asking?.kind === 'route' && asking.id === route.id && (
                <Confirm
                  question={deleteRouteQuestion(name, inTrips, published.plan?.id === route.id)}
                  onNo={() => setAsking(null)}
                  onYes={() => {
                    setAsking(null);
                    setTicked(ticked.filter((id) => id !== route.id));
                    deleteWithPlan(route, name);
                  }}
                />
              )}
            </li>
          );
        })}
      </ul>
      {orphan && published.plan && (
        <OrphanFloatPlan plan={published.plan} published={published} onWithdrawn={() => setNote(WITHDRAWN)} />
      )}
      {mayChange && chosen.length >= 2 && (
        <div className="planner-group">
          <p>{selectedText(chosen.length)}</p>
          <button
            type="button"
            onClick={() => {
              const trip: Trip = {id: newRouteId(), name: '', routeIds: chosen.map((r) => r.id), updatedAt: now()};
              setTicked([]);
              onSave(upsertTrip(library, trip));
              onOpenTrip(trip);
            }}
          >
            Group into a trip
          </button>
        </div>
      )}
      {library.trips.length > 0 && (
        <>
          <h3>Your trips</h3>
          <ul className="planner-rows">
            {library.trips.map((trip) => {
              const resolved = resolveTrip(library, trip);
              const totals = tripTotals({...resolved, routes: resolved.routes.map(atSpeed)});
              const name = tripDisplayName(trip, resolved.routes);
              const missing = resolved.missingRouteIds.length;
              let figures = `${counted(totals.routeCount, 'route')} · ${formatDistance(totals.distanceM, unit)}`;
              if (totals.durationSec !== null && totals.routeCount > 0)
                figures += ` · ${formatDuration(totals.durationSec)}`;
              const holes = `${missing > 0 ? `${counted(missing, 'route')} missing. ` : ''}${
                totals.gapDistanceM > 0
                  ? `${formatDistance(totals.gapDistanceM, unit)} between routes that no route plans.`
                  : ''
              }`;
              return (
                <li key={trip.id} className="planner-row">
                  <button type="button" className="planner-row-open" onClick={() => onOpenTrip(trip)}>
                    <span className="planner-row-name">{name}</span>
                    <span className="planner-row-figures">{figures}</span>
                    {holes && <span className="planner-row-holes">{holes.trim()}</span>}
                  </button>
                  <ShareButton
                    label="Share"
                    link={shareLink(tripAsRoute(resolved))}
                    {...(totals.hasHoles ? {note: TRIP_PATH_NOTE} : {})}
                  />
                  {mayChange && (
                    <button type="button" onClick={() => setAsking({kind: 'trip', id: trip.id})}>
                      Delete
                    </button>
                  )}
                  {mayChange && asking?.kind === 'trip' && asking.id === trip.id && (
                    <Confirm
                      question={`Delete the trip “${name}”? The routes in it are kept — only the grouping goes.`}
                      onNo={() => setAsking(null)}
                      onYes={() => {
                        setAsking(null);
                        onSave(deleteTrip(library, trip.id));
                      }}
                    />
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </section>
  );
}
