// One trip: its name, its routes as one path on the map, the totals, the stretches between routes
// that nothing planned, the routes that were deleted, and each route to open.

import {Fragment, useState} from 'react';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';

import {formatDateTime} from '../../vessel/time';
import {ShareButton} from '../float_plan/ShareButton';
import {shareLink} from '../float_plan/share_link';
import {type Route, routeAtSpeed, routeDisplayName, routeSummary} from '../route/route_model';
import {
  resolveTrip,
  type Trip,
  type TripLibrary,
  tripAsRoute,
  tripDisplayName,
  tripTotals,
  upsertTrip,
} from '../route/trip_library';
import {type DepthUnit, type DistanceUnit, formatDistance, formatDuration} from '../route/units';
import {TRIP_PATH_NOTE} from './LibraryView';
import {missingRoutesText, overRoutes} from './library_texts';
import type {LatLon} from './map_edit';
import {RouteMapCard} from './RouteMapCard';

export const TRIP_GONE = 'That trip is no longer in your saved list.';
export const NO_TOTAL_TIME = 'No total time — one of these routes has no planned speed';

export const gapText = (gap: string) =>
  `${gap} of this journey is between routes and is planned by none of them — it is drawn straight, and nothing has checked what is under it. It is not included in the distance above. Plan those stretches as their own routes, or extend the ones on either side.`;

export interface TripViewProps {
  library: TripLibrary;
  tripId: string | null;
  unit: DistanceUnit;
  depthUnit: DepthUnit;
  vessel: LatLon | null;
  /** The planner's default speed, for a route that has none of its own. */
  defaultSpeedKts: number | null;
  now: () => number;
  /** Why this member may not rename the trip; empty when they may. */
  refusal: string;
  onBack: () => void;
  onOpenRoute: (route: Route) => void;
  onSave: (library: TripLibrary) => void;
}

function routeLine(route: Route, unit: DistanceUnit): string {
  const summary = routeSummary(route);
  let text = formatDistance(summary.distanceM, unit);
  if (summary.durationSec !== null) text += ` · ${formatDuration(summary.durationSec)}`;
  if (route.departAt !== null) text += ` · leaves ${formatDateTime(route.departAt)}`;
  if (route.plannedSpeedKts === null) text += ' · no planned speed';
  return text;
}

function TripName({trip, placeholder, onSave}: {trip: Trip; placeholder: string; onSave: (name: string) => void}) {
  const [text, setText] = useState(trip.name);
  return (
    <>
      <label>
        Trip name
        <input
          type="text"
          maxLength={TEXT_LIMITS.name}
          value={text}
          placeholder={placeholder}
          onChange={(event) => setText(event.target.value)}
          onBlur={() => {
            if (text !== trip.name) onSave(text);
          }}
        />
      </label>
      <LimitNote length={text.length} max={TEXT_LIMITS.name} />
    </>
  );
}

export function TripView({
  library,
  tripId,
  unit,
  depthUnit,
  vessel,
  defaultSpeedKts,
  now,
  refusal,
  onBack,
  onOpenRoute,
  onSave,
}: TripViewProps) {
  const back = (
    <button type="button" onClick={onBack}>
      ← All routes
    </button>
  );
  const trip = library.trips.find((t) => t.id === tripId);
  if (!trip) {
    return (
      <section className="planner-trip" aria-label="Trip">
        {back}
        <p>{TRIP_GONE}</p>
      </section>
    );
  }
  const stored = resolveTrip(library, trip);
  const resolved = {...stored, routes: stored.routes.map((route) => routeAtSpeed(route, defaultSpeedKts))};
  const totals = tripTotals(resolved);
  const path = tripAsRoute(resolved);
  const name = tripDisplayName(trip, resolved.routes);
  const missing = resolved.missingRouteIds.length;
  return (
    <section className="planner-trip" aria-label="Trip">
      {back}
      <h2>{name}</h2>
      <ShareButton label="Share trip" link={shareLink(path)} {...(totals.hasHoles ? {note: TRIP_PATH_NOTE} : {})} />
      {refusal === '' ? (
        <TripName
          key={`name-${trip.id}`}
          trip={trip}
          placeholder="Left blank, it is named after its first and last route"
          onSave={(text) => onSave(upsertTrip(library, {...trip, name: text, updatedAt: now()}))}
        />
      ) : (
        <p className="planner-muted">{refusal}</p>
      )}
      <RouteMapCard key={`map-${trip.id}`} route={path} vessel={vessel} unit={unit} depthUnit={depthUnit} />
      <p className="planner-trip-total">
        <strong>{formatDistance(totals.distanceM, unit)}</strong> <span>{overRoutes(totals.routeCount)}</span>{' '}
        <span>{totals.durationSec === null ? NO_TOTAL_TIME : `${formatDuration(totals.durationSec)} running`}</span>
      </p>
      {totals.gapDistanceM > 0 && (
        <p className="planner-warning">{gapText(formatDistance(totals.gapDistanceM, unit))}</p>
      )}
      {missing > 0 && <p className="planner-warning">{missingRoutesText(missing)}</p>}
      <ol className="plain-list planner-trip-routes">
        {resolved.routes.map((route, index) => {
          const gap = resolved.gaps.find((g) => g.afterIndex === index);
          return (
            <Fragment key={route.id}>
              <li>
                <button type="button" onClick={() => onOpenRoute(stored.routes[index] ?? route)}>
                  <span>{`${index + 1}. ${routeDisplayName(route)}`}</span> <span>{routeLine(route, unit)}</span>
                </button>
              </li>
              {gap && (
                <li className="planner-trip-gap">
                  {`↕ ${formatDistance(gap.distanceM, unit)} to the start of the next route, with no route planning it.`}
                </li>
              )}
            </Fragment>
          );
        })}
      </ol>
    </section>
  );
}
