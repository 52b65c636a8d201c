// The route editing map card over the one map: the route and its preview, the waypoints as
// numbered buttons that a tap adds and a drag moves while editing, the depth marks drawn under the
// route with their badges, the charted dangers, the cards behind them, and full screen.

import './planner.css';

import {type PointerEvent as ReactPointerEvent, useEffect, useMemo, useRef, useState} from 'react';
import {type MapView, MiniMap} from '../../ui/map/MiniMap';
import type {MapMark} from '../../ui/map/map_geometry';
import type {AttributedHazard, DepthSample} from '../depth_check/depth_check';
import {positionText} from '../float_plan/shared_plans';
import {type Route, updateWaypoint} from '../route/route_model';
import {type DepthUnit, type DistanceUnit, formatDepth, formatDistance} from '../route/units';
import {badgeSample, type DepthRun, depthRuns, placeBadges, RUN_COLORS, runLengthM} from './depth_marks';
import {addWaypoint, isTap, type LatLon, openingCamera, waypointBox} from './map_edit';
import {dangerCard, dangerLabel, markDetail, markText} from './texts';

export const EDIT_HINT = 'Click the map to add a waypoint, drag a waypoint to move it. Dragging the map still pans.';
const DANGER_COLOR = '#b06bff';

export interface RouteMapCardProps {
  route: Route;
  vessel: LatLon | null;
  /** The joined plan's path while it differs from the route. */
  preview?: readonly LatLon[] | null;
  /** The samples the depth marks come from, and whether they come from a build rather than a check. */
  samples?: readonly DepthSample[];
  fromBuild?: boolean;
  dangers?: readonly AttributedHazard[];
  unit: DistanceUnit;
  depthUnit: DepthUnit;
  /** Editing is offered only with somewhere to send the edits. */
  onEdit?: (next: Route) => void;
}

interface Card {
  title: string;
  body: string;
  detail?: string;
}

interface Press {
  id: string | null;
  x: number;
  y: number;
  moved: boolean;
}

/** Where a pointer is on the map's canvas, in its pixels. */
function canvasPoint(element: Element | null, event: {clientX: number; clientY: number}) {
  const canvas = element?.querySelector('.mini-map-canvas') ?? element;
  const rect = canvas?.getBoundingClientRect();
  return {x: event.clientX - (rect?.left ?? 0), y: event.clientY - (rect?.top ?? 0)};
}

export function RouteMapCard({
  route,
  vessel,
  preview = null,
  samples = [],
  fromBuild = false,
  dangers = [],
  unit,
  depthUnit,
  onEdit,
}: RouteMapCardProps) {
  const [camera] = useState(() => openingCamera(route, vessel));
  const [zoom, setZoom] = useState(camera.zoom);
  const [fullScreen, setFullScreen] = useState(false);
  const [editing, setEditing] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [drag, setDrag] = useState<({id: string} & LatLon) | null>(null);
  const [card, setCard] = useState<Card | null>(null);
  const frame = useRef<HTMLDivElement | null>(null);
  const view = useRef<MapView | null>(null);
  const press = useRef<Press | null>(null);
  const frozenBox = useRef<ReturnType<typeof waypointBox>>(null);

  useEffect(() => {
    if (!fullScreen) return;
    const leave = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setFullScreen(false);
    };
    window.addEventListener('keydown', leave);
    // The page under the map does not scroll meanwhile.
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      window.removeEventListener('keydown', leave);
      document.body.style.overflow = overflow;
    };
  }, [fullScreen]);

  const waypoints = useMemo(
    () => route.waypoints.map((w) => (drag && drag.id === w.id ? {...w, lat: drag.lat, lon: drag.lon} : w)),
    [route, drag],
  );
  const liveBox = waypoints.length >= 2 ? waypointBox(waypoints) : null;
  if (!editing) frozenBox.current = liveBox;
  const fitTo = editing ? frozenBox.current : liveBox;

  const runs = useMemo(() => depthRuns(samples), [samples]);
  const marks = useMemo<MapMark[]>(
    () =>
      runs
        .filter((run) => run.verdict !== 'hazard')
        .map((run) => ({points: run.samples, color: RUN_COLORS[run.verdict], dashed: run.verdict === 'unknown'})),
    [runs],
  );
  const path = useMemo(() => waypoints.map(({lat, lon}) => ({lat, lon})), [waypoints]);

  const openRun = (run: DepthRun) => {
    const text = markText(run.verdict, fromBuild);
    const lengthM = runLengthM(run);
    const detail = markDetail(
      lengthM,
      formatDistance(lengthM, unit),
      run.verdict,
      run.shallowestM === null ? null : formatDepth(run.shallowestM, depthUnit),
    );
    setCard({title: text.title, body: text.body, ...(detail ? {detail} : {})});
  };

  const editable = editing && onEdit !== undefined;

  const pointerDown = (event: ReactPointerEvent, id: string | null) => {
    const at = canvasPoint(frame.current, event);
    press.current = {id, x: at.x, y: at.y, moved: false};
    if (id !== null) {
      event.stopPropagation();
      (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    }
  };
  const pointerMove = (event: ReactPointerEvent) => {
    const current = press.current;
    if (!current || current.id === null || !editable || !view.current) return;
    const at = canvasPoint(frame.current, event);
    if (!current.moved && isTap(at.x - current.x, at.y - current.y)) return;
    current.moved = true;
    setDrag({id: current.id, ...view.current.unproject(at.x, at.y)});
  };
  const pointerUp = (event: ReactPointerEvent) => {
    const current = press.current;
    press.current = null;
    if (!current || !editable || !onEdit) return;
    const at = canvasPoint(frame.current, event);
    if (current.id !== null) {
      event.stopPropagation();
      if (current.moved && view.current) {
        const to = view.current.unproject(at.x, at.y);
        setDrag(null);
        onEdit(updateWaypoint(route, current.id, to));
      } else {
        setSelected(selected === current.id ? null : current.id);
      }
      return;
    }
    if (!isTap(at.x - current.x, at.y - current.y) || !view.current) return;
    const added = addWaypoint(route, view.current.unproject(at.x, at.y));
    setSelected(added.id);
    onEdit(added.route);
  };

  const overlay = (map: MapView) => {
    view.current = map;
    const spots = runs.map((run, index) => {
      const sample = badgeSample(run);
      return {index, verdict: run.verdict, ...map.project(sample.lat, sample.lon)};
    });
    const last = waypoints.length - 1;
    return (
      <div className="route-map-overlay">
        {runs
          .filter((run) => run.verdict === 'hazard')
          .flatMap((run) => run.samples)
          .map((sample, index) => {
            const {x, y} = map.project(sample.lat, sample.lon);
            // biome-ignore lint/suspicious/noArrayIndexKey: the marks are drawn anew on every move
            return <span key={index} className="route-map-diamond" style={{left: x, top: y}} />;
          })}
        {placeBadges(spots).map((badge) => {
          const run = runs[badge.index] as DepthRun;
          return (
            <button
              key={badge.index}
              type="button"
              className={`route-map-badge route-map-badge-${badge.verdict}`}
              style={{left: badge.x, top: badge.y - badge.liftPx}}
              onClick={() => openRun(run)}
            >
              <span aria-hidden="true">!</span> {markText(run.verdict, fromBuild).chip}
            </button>
          );
        })}
        {dangers.map((danger, index) => {
          const {x, y} = map.project(danger.hazard.lat, danger.hazard.lon);
          const label = dangerLabel(danger.hazard.objectClass, danger.sampleDistanceM);
          return (
            <button
              // biome-ignore lint/suspicious/noArrayIndexKey: dangers keep their order in one result
              key={index}
              type="button"
              className="route-map-danger"
              style={{left: x, top: y, borderColor: DANGER_COLOR}}
              aria-label={label}
              title={label}
              onClick={() =>
                setCard(
                  dangerCard(
                    danger.hazard.objectClass,
                    danger.sampleDistanceM,
                    danger.hazard.valsouM === null ? null : formatDepth(danger.hazard.valsouM, depthUnit),
                    danger.hazard.watlev,
                  ),
                )
              }
            >
              <span className="route-map-diamond route-map-diamond-inline" />
              <span>{label}</span>
            </button>
          );
        })}
        {waypoints.map((w, index) => {
          const {x, y} = map.project(w.lat, w.lon);
          const numbered = editing || index === 0 || index === last;
          const name = `Waypoint ${index + 1}`;
          return (
            <button
              key={w.id}
              type="button"
              className={[
                'route-map-waypoint',
                numbered ? '' : 'route-map-waypoint-dot',
                selected === w.id && editing ? 'route-map-waypoint-selected' : '',
              ]
                .filter(Boolean)
                .join(' ')}
              style={{left: x, top: y}}
              aria-label={name}
              aria-pressed={editing ? selected === w.id : undefined}
              title={w.name.trim() || positionText(w.lat, w.lon)}
              onPointerDown={(event) => pointerDown(event, w.id)}
              onPointerMove={pointerMove}
              onPointerUp={pointerUp}
            >
              {numbered ? index + 1 : ''}
            </button>
          );
        })}
      </div>
    );
  };

  return (
    <section className={fullScreen ? 'card route-map route-map-full' : 'card route-map'} aria-label="Route map">
      <div className="route-map-tools">
        <button type="button" onClick={() => setFullScreen(!fullScreen)}>
          {fullScreen ? 'Close full screen' : '⤢ Full screen'}
        </button>
        {onEdit && (
          <>
            <button
              type="button"
              aria-pressed={editing}
              onClick={() => {
                setEditing(!editing);
                setSelected(null);
              }}
            >
              Edit route
            </button>
            {editing && (
              <button
                type="button"
                disabled={selected === null}
                onClick={() => {
                  if (selected === null) return;
                  onEdit({...route, waypoints: route.waypoints.filter((w) => w.id !== selected)});
                  setSelected(null);
                }}
              >
                Remove waypoint
              </button>
            )}
          </>
        )}
      </div>
      {editing && <p className="route-map-hint">{EDIT_HINT}</p>}
      <div
        ref={frame}
        className="route-map-frame"
        onPointerDown={(event) => {
          const target = event.target as Element;
          if (target.closest('.mini-map-canvas')) pointerDown(event, null);
          else press.current = null;
        }}
        onPointerUp={pointerUp}
      >
        <MiniMap
          lat={vessel?.lat ?? camera.lat}
          lon={vessel?.lon ?? camera.lon}
          zoom={zoom}
          onZoom={setZoom}
          showVessel={vessel !== null}
          route={path}
          routePreview={preview ?? []}
          marks={marks}
          fitTo={fitTo}
          fill={fullScreen}
        >
          {overlay}
        </MiniMap>
      </div>
      {card && (
        <div className="route-map-card" role="dialog" aria-label={card.title}>
          <h4>{card.title}</h4>
          <p>{card.body}</p>
          {card.detail && <p>{card.detail}</p>}
          <button type="button" onClick={() => setCard(null)}>
            Close
          </button>
        </div>
      )}
    </section>
  );
}
