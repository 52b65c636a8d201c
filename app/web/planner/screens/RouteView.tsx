// The route editor: the route's name and share link, the map card, a place search that appends a
// waypoint, the planned speed and departure, the build report, the route card, the depth check
// and, for a selected vessel, the float plan. A route without a planned speed of its own is timed
// at the planner's default speed. A member who may not change the vessel's settings reads the
// route and checks its depths, and is told why nothing else is offered.

import {useState} from 'react';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {formatDateTime, parseZonedInputValue, toZonedInputValue} from '../../vessel/time';
import {routeReport} from '../build/report';
import {type PlaceSearch, placeToWaypoint} from '../charts/place_search';
import {depthCheckPanel} from '../depth_check/texts';
import {FloatPlanPanel} from '../float_plan/FloatPlanPanel';
import {ShareButton} from '../float_plan/ShareButton';
import {shareLink} from '../float_plan/share_link';
import {plannerHosts} from '../hosts';
import {hasDraft} from '../route/planner_settings';
import {
  placedWaypoints,
  type Route,
  removeWaypoint,
  routeAtSpeed,
  routeDisplayName,
  updateWaypoint,
} from '../route/route_model';
import {
  type DepthUnit,
  type DistanceUnit,
  formatSpeed,
  parseSpeedInput,
  speedInputText,
  UNIT_TABLE,
} from '../route/units';
import {buildMarkSamples} from './depth_marks';
import type {LatLon} from './map_edit';
import {PanelLines} from './PanelLines';
import {PlaceSearchBox} from './PlaceSearchBox';
import {fieldProblems} from './PlannerSettingsCard';
import {RouteCard} from './RouteCard';
import {RouteMapCard} from './RouteMapCard';
import {showsPreview} from './staleness';
import type {RouteEditor} from './use_route_editor';

export const AUTO_ROUTE = 'Auto-route';
export const CHECK_DEPTHS = 'Check depths';

export interface RouteViewProps {
  editor: RouteEditor;
  search: PlaceSearch;
  vessel: LatLon | null;
  vid: string | null;
  depthUnit: DepthUnit;
  /** Why this member may not change the route; empty when they may. */
  refusal: string;
  cloud?: CloudCallOptions;
  onBack: () => void;
}

export const defaultSpeedNote = (speed: string) => `${speed}, the default speed of Trip Settings`;

/** A text field that saves when it is left, and shows the stored value again when that changes. */
function LeaveField({
  label,
  value,
  type = 'text',
  placeholder,
  onLeave,
  problem,
  extra = {},
}: {
  label: string;
  value: string;
  type?: string;
  placeholder?: string;
  onLeave: (text: string) => void;
  /** Why the text cannot be saved; empty when it can. Refused text stays, said beside it. */
  problem?: (text: string) => string;
  extra?: Record<string, string | number>;
}) {
  const [text, setText] = useState(value);
  const [shown, setShown] = useState(value);
  const [refused, setRefused] = useState('');
  if (shown !== value) {
    setShown(value);
    setText(value);
    setRefused('');
  }
  return (
    <div className="planner-field">
      <label>
        {label}
        <input
          type={type}
          value={text}
          placeholder={placeholder}
          aria-invalid={refused !== ''}
          {...extra}
          onChange={(event) => {
            setText(event.target.value);
            setRefused('');
          }}
          onBlur={() => {
            const why = problem?.(text) ?? '';
            setRefused(why);
            if (why === '' && text !== value) onLeave(text);
          }}
        />
      </label>
      {refused !== '' && (
        <span className="planner-field-problem" role="alert">
          {refused}
        </span>
      )}
    </div>
  );
}

/** Why a planned speed cannot be saved as typed, in the ranges of Trip Settings' default speed. */
const speedProblem = (unit: DistanceUnit) => (text: string) =>
  fieldProblems({draft: '', clearance: '', speed: text, height: ''}, 'm', unit).speed ?? '';

export function RouteView({editor, search, vessel, vid, depthUnit, refusal, cloud = {}, onBack}: RouteViewProps) {
  const {route: stored, settings, plan, depth} = editor;
  const mayChange = refusal === '';
  // What is shown, shared and published is timed; what is saved keeps its own speed (maybe none).
  const route = routeAtSpeed(stored, settings.defaultSpeedKts);
  const ownSpeed = stored.plannedSpeedKts !== null;
  const unit = settings.distanceUnit;
  const joined = plan?.combined?.waypoints ?? null;
  const result = depth?.result ?? null;
  const samples = result ? result.samples : plan?.combined ? buildMarkSamples(plan.combined.segments) : [];
  return (
    <section className="planner-route" aria-label="Route editor">
      <button type="button" onClick={onBack}>
        ← All routes
      </button>
      {mayChange ? (
        <LeaveField
          key={`name-${route.id}`}
          label="Route name"
          value={stored.name}
          placeholder={routeDisplayName({...stored, name: ''})}
          onLeave={(name) => editor.save({...stored, name})}
        />
      ) : (
        <>
          <h3>{routeDisplayName(stored)}</h3>
          <p className="planner-muted">{refusal}</p>
        </>
      )}
      <ShareButton label="Share route" link={shareLink(route, result)} />
      <RouteMapCard
        key={route.id}
        route={stored}
        vessel={vessel}
        preview={joined && showsPreview(route, joined) ? joined : null}
        samples={samples}
        fromBuild={result === null}
        dangers={result?.hazardCheck.hazards ?? []}
        unit={unit}
        depthUnit={depthUnit}
        {...(mayChange ? {onEdit: (next: Route) => editor.edit(next, 'map')} : {})}
      />
      {mayChange && (
        <PlaceSearchBox
          search={search}
          bias={vessel}
          onPick={(place) =>
            editor.edit({...stored, waypoints: [...stored.waypoints, placeToWaypoint(place)]}, 'search')
          }
        />
      )}
      {mayChange ? (
        <div className="planner-route-fields">
          <LeaveField
            key={`speed-${route.id}-${unit}`}
            label={`Planned speed (${UNIT_TABLE[unit].speed})`}
            type="number"
            value={speedInputText(stored.plannedSpeedKts, unit)}
            placeholder={route.plannedSpeedKts === null ? undefined : speedInputText(route.plannedSpeedKts, unit)}
            extra={{min: 0, step: 0.1}}
            problem={speedProblem(unit)}
            onLeave={(text) => editor.save({...stored, plannedSpeedKts: parseSpeedInput(text, unit)})}
          />
          <LeaveField
            key={`depart-${route.id}`}
            label="Departure"
            type="datetime-local"
            value={stored.departAt === null ? '' : toZonedInputValue(stored.departAt)}
            onLeave={(text) => editor.save({...stored, departAt: text === '' ? null : parseZonedInputValue(text)})}
          />
          {route.plannedSpeedKts !== null && (
            <p>
              {ownSpeed
                ? formatSpeed(route.plannedSpeedKts, unit)
                : defaultSpeedNote(formatSpeed(route.plannedSpeedKts, unit))}
            </p>
          )}
          {route.waypoints.length > 0 && (
            <button type="button" onClick={editor.clear}>
              Clear route
            </button>
          )}
        </div>
      ) : (
        <dl className="planner-route-fields">
          <dt>Planned speed</dt>
          <dd>
            {route.plannedSpeedKts === null
              ? 'Not set'
              : ownSpeed
                ? formatSpeed(route.plannedSpeedKts, unit)
                : defaultSpeedNote(formatSpeed(route.plannedSpeedKts, unit))}
          </dd>
          <dt>Departure</dt>
          <dd>{route.departAt === null ? 'Not set' : formatDateTime(route.departAt)}</dd>
        </dl>
      )}
      {mayChange && (
        <section className="glass-card planner-build" aria-label="Route build">
          <button
            type="button"
            disabled={editor.building || placedWaypoints(route).length < 2 || !hasDraft(settings)}
            onClick={editor.build}
          >
            {AUTO_ROUTE}
          </button>
          <PanelLines
            lines={routeReport(
              {
                building: editor.building,
                placedCount: placedWaypoints(route).length,
                hasDraft: hasDraft(settings),
                plan,
                vesselHeightM: settings.vesselHeightM,
                canalsLink: plannerHosts.nysCanalsInfo,
              },
              unit,
            )}
          />
          {editor.buildError && <p role="alert">{editor.buildError}</p>}
        </section>
      )}
      <RouteCard
        route={route}
        unit={unit}
        depth={result}
        {...(mayChange
          ? {
              onRename: (id: string, name: string) => editor.edit(updateWaypoint(stored, id, {name}), 'table'),
              onRemove: (id: string) => editor.edit(removeWaypoint(stored, id), 'table'),
            }
          : {})}
      />
      <section className="glass-card planner-depths" aria-label="Depth check">
        <button
          type="button"
          disabled={depth?.running === true || route.waypoints.length < 2 || !hasDraft(settings)}
          onClick={editor.checkDepths}
        >
          {CHECK_DEPTHS}
        </button>
        {depth && <PanelLines lines={depthCheckPanel(depth, depthUnit, settings.keelClearanceM)} />}
      </section>
      {vid && <FloatPlanPanel vid={vid} route={route} cloud={cloud} />}
    </section>
  );
}
