// The route card: the route's distance and running time, its placed waypoints with their roles,
// and the fold with every waypoint's leg, bearing, running time and charted depth, where names
// are edited and waypoints removed.

import {useState} from 'react';

import {formatDateTime} from '../../vessel/time';
import type {DepthCheckResult} from '../depth_check/depth_check';
import {positionText} from '../float_plan/shared_plans';
import {type Route, routeLegs, routeSummary} from '../route/route_model';
import {type DistanceUnit, formatDistance, formatDuration, formatSpeed} from '../route/units';
import {bearingText, LEG_VERDICTS, NO_WAYPOINTS, waypointRole} from './texts';

export interface RouteCardProps {
  route: Route;
  unit: DistanceUnit;
  depth: DepthCheckResult | null;
  /** Renaming and removing waypoints; without them the table only reads. */
  onRename?: (id: string, name: string) => void;
  onRemove?: (id: string) => void;
}

export const NO_TIME_SET_SPEED = 'No passage time — set a planned speed';

export function routeFootnote(route: Route, unit: DistanceUnit): string {
  const speed = route.plannedSpeedKts === null ? '' : ` (${formatSpeed(route.plannedSpeedKts, unit)})`;
  return `Legs are straight lines between waypoints. Times are running time at your planned speed${speed} — they don’t allow for stops, current, or waiting on a tide.`;
}

function NameField({
  index,
  name,
  placeholder,
  onSave,
}: {
  index: number;
  name: string;
  placeholder: string;
  onSave: (name: string) => void;
}) {
  const [text, setText] = useState(name);
  return (
    <input
      type="text"
      value={text}
      placeholder={placeholder}
      aria-label={`Name for waypoint ${index}`}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => {
        if (text !== name) onSave(text);
      }}
    />
  );
}

export function RouteCard({route, unit, depth, onRename, onRemove}: RouteCardProps) {
  const [open, setOpen] = useState(false);
  if (route.waypoints.length === 0) {
    return (
      <section className="glass-card route-card" aria-label="Route">
        <p>{NO_WAYPOINTS}</p>
      </section>
    );
  }
  const legs = routeLegs(route);
  const summary = routeSummary(route);
  // Running figures to each waypoint: distance from the start and time at the planned speed.
  const runningM = [0];
  const runningSec: (number | null)[] = [route.plannedSpeedKts === null ? null : 0];
  legs.forEach((leg, i) => {
    runningM.push((runningM[i] ?? 0) + leg.distanceM);
    const before = runningSec[i] ?? null;
    runningSec.push(before === null || leg.durationSec === null ? null : before + leg.durationSec);
  });
  const placed = route.waypoints.map((w, index) => ({w, index})).filter(({w}) => w.via === 'placed');
  const n = route.waypoints.length;
  return (
    <section className="glass-card route-card" aria-label="Route">
      <header>
        <h3>Route</h3>
        <span>{formatDistance(summary.distanceM, unit)}</span>{' '}
        <span>
          {summary.durationSec === null ? NO_TIME_SET_SPEED : `${formatDuration(summary.durationSec)} running`}
        </span>
        {summary.arriveAt !== null && <span>{` arrive ${formatDateTime(summary.arriveAt)}`}</span>}
      </header>
      <ol className="plain-list route-card-placed">
        {placed.map(({w, index}, order) => (
          <li key={w.id}>
            <span>{order + 1}</span> <span>{w.name.trim() || positionText(w.lat, w.lon)}</span>{' '}
            <span>{waypointRole(order, placed.length)}</span>{' '}
            <span>{index === 0 ? '—' : formatDistance(runningM[index] ?? 0, unit)}</span>
          </li>
        ))}
      </ol>
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {`${open ? 'Hide' : 'Show'} all ${n} waypoints — positions, bearings${depth ? ' and the charted depth on every leg' : ''}`}
      </button>
      {open && (
        <table className="route-card-table">
          <thead>
            <tr>
              <th>#</th>
              <th>Waypoint</th>
              <th>Leg</th>
              <th>Bearing (true)</th>
              <th>Running time</th>
              <th>Charted depth</th>
              {onRemove && <th>Remove</th>}
            </tr>
          </thead>
          <tbody>
            {route.waypoints.map((w, index) => {
              const leg = index > 0 ? legs[index - 1] : undefined;
              const verdict = index > 0 ? depth?.legs[index - 1]?.verdict : undefined;
              const time = runningSec[index] ?? null;
              return (
                <tr key={w.id}>
                  <td>{index + 1}</td>
                  <td>
                    {onRename ? (
                      <NameField
                        index={index + 1}
                        name={w.name}
                        placeholder={positionText(w.lat, w.lon)}
                        onSave={(name) => onRename(w.id, name)}
                      />
                    ) : (
                      w.name.trim() || positionText(w.lat, w.lon)
                    )}
                  </td>
                  <td>{leg ? formatDistance(leg.distanceM, unit) : '—'}</td>
                  <td>{leg ? bearingText(leg.bearingDeg) : '—'}</td>
                  <td>{index === 0 || time === null ? '—' : formatDuration(time)}</td>
                  <td>{index === 0 ? '—' : LEG_VERDICTS[verdict ?? 'unknown']}</td>
                  {onRemove && (
                    <td>
                      <button type="button" aria-label={`Remove waypoint ${index + 1}`} onClick={() => onRemove(w.id)}>
                        Remove
                      </button>
                    </td>
                  )}
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <p className="route-card-footnote">{routeFootnote(route, unit)}</p>
    </section>
  );
}
