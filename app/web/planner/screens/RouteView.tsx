// The route editor: the route's name and share link, the map card, a place search that appends a
// waypoint, the planned speed and departure, the build report, the route card, the depth check
// and, for a selected vessel, the float plan.

import {useState} from 'react';

import {parseZonedInputValue, toZonedInputValue} from '../../vessel/time';
import {routeReport} from '../build/report';
import {type PlaceSearch, placeToWaypoint} from '../charts/place_search';
import {depthCheckPanel} from '../depth_check/texts';
import {FloatPlanPanel} from '../float_plan/FloatPlanPanel';
import {ShareButton} from '../float_plan/ShareButton';
import {shareLink} from '../float_plan/share_link';
import {plannerHosts} from '../hosts';
import {hasDraft} from '../route/planner_settings';
import {placedWaypoints, removeWaypoint, routeDisplayName, updateWaypoint} from '../route/route_model';
import {type DepthUnit, formatSpeed, parseSpeedInput, speedInputText, UNIT_TABLE} from '../route/units';
import {buildMarkSamples} from './depth_marks';
import type {LatLon} from './map_edit';
import {PanelLines} from './PanelLines';
import {PlaceSearchBox} from './PlaceSearchBox';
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
  onBack: () => void;
}

/** A text field that saves when it is left, and shows the stored value again when that changes. */
function LeaveField({
  label,
  value,
  type = 'text',
  placeholder,
  onLeave,
  extra = {},
}: {
  label: string;
  value: string;
  type?: string;
  placeholder?: string;
  onLeave: (text: string) => void;
  extra?: Record<string, string | number>;
}) {
  const [text, setText] = useState(value);
  const [shown, setShown] = useState(value);
  if (shown !== value) {
    setShown(value);
    setText(value);
  }
  return (
    <label>
      {label}
      <input
        type={type}
        value={text}
        placeholder={placeholder}
        {...extra}
        onChange={(event) => setText(event.target.value)}
        onBlur={() => {
          if (text !== value) onLeave(text);
        }}
      />
    </label>
  );
}

export function RouteView({editor, search, vessel, vid, depthUnit, onBack}: RouteViewProps) {
  const {route, settings, plan, depth} = editor;
  const unit = settings.distanceUnit;
  const joined = plan?.combined?.waypoints ?? null;
  const result = depth?.result ?? null;
  const samples = result ? result.samples : plan?.combined ? buildMarkSamples(plan.combined.segments) : [];
  return (
    <section className="planner-route" aria-label="Route editor">
      <button type="button" onClick={onBack}>
        ← All routes
      </button>
      <LeaveField
        key={`name-${route.id}`}
        label="Route name"
        value={route.name}
        placeholder={routeDisplayName({...route, name: ''})}
        onLeave={(name) => editor.save({...route, name})}
      />
      <ShareButton label="Share route" link={shareLink(route, result)} />
      <RouteMapCard
        key={route.id}
        route={route}
        vessel={vessel}
        preview={joined && showsPreview(route, joined) ? joined : null}
        samples={samples}
        fromBuild={result === null}
        dangers={result?.hazardCheck.hazards ?? []}
        unit={unit}
        depthUnit={depthUnit}
        onEdit={(next) => editor.edit(next, 'map')}
      />
      <PlaceSearchBox
        search={search}
        bias={vessel}
        onPick={(place) => editor.edit({...route, waypoints: [...route.waypoints, placeToWaypoint(place)]}, 'search')}
      />
      <div className="planner-route-fields">
        <LeaveField
          key={`speed-${route.id}-${unit}`}
          label={`Planned speed (${UNIT_TABLE[unit].speed})`}
          type="number"
          value={speedInputText(route.plannedSpeedKts, unit)}
          extra={{min: 0, step: 0.1}}
          onLeave={(text) => editor.save({...route, plannedSpeedKts: parseSpeedInput(text, unit)})}
        />
        <LeaveField
          key={`depart-${route.id}`}
          label="Departure"
          type="datetime-local"
          value={route.departAt === null ? '' : toZonedInputValue(route.departAt)}
          onLeave={(text) => editor.save({...route, departAt: text === '' ? null : parseZonedInputValue(text)})}
        />
        {route.plannedSpeedKts !== null && <p>{formatSpeed(route.plannedSpeedKts, unit)}</p>}
        {route.waypoints.length > 0 && (
          <button type="button" onClick={editor.clear}>
            Clear route
          </button>
        )}
      </div>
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
      <RouteCard
        route={route}
        unit={unit}
        depth={result}
        onRename={(id, name) => editor.edit(updateWaypoint(route, id, {name}), 'table')}
        onRemove={(id) => editor.edit(removeWaypoint(route, id), 'table')}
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
      {vid && <FloatPlanPanel vid={vid} route={route} />}
    </section>
  );
}
