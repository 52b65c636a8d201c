// The float plans other boats have shared with the user, for the Community view: each boat the
// user is a friend of whose plan they may still read, with its figures and a map of the route.
// Read again every 5 minutes while the page is visible; a plan whose access ends goes within 30 s.

import {useEffect, useState} from 'react';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {MiniMap} from '../../ui/map/MiniMap';
import {formatDateTime} from '../../vessel/time';
import {loadPlannerSettings} from '../route/planner_settings';
import {type Route, routeSummary} from '../route/route_model';
import {type DistanceUnit, formatDistance, formatDuration, formatSpeed} from '../route/units';
import {listFriendBoats, myFloatPlanAccessEnd, readFloatPlan} from './api';
import {
  planView,
  positionText,
  SHARED_PLANS_CLOCK_MS,
  SHARED_PLANS_RELOAD_MS,
  type SharedPlan,
  sharedPlanTitle,
  visiblePlans,
} from './shared_plans';

export const SHARED_TITLE = 'Float plans shared with you';
export const SHARED_NOTE =
  'A float plan is a snapshot of the route as it was published — not a live position. The plan may have changed since, and this page will not know until it is published again.';

export interface SharedFloatPlansCardProps {
  /** The signed-in user; nothing is read without one. */
  uid: string | null;
  now?: () => number;
  cloud?: CloudCallOptions;
}

/** Every readable plan of the boats the user is a friend of; one that cannot be read is skipped. */
export async function loadSharedPlans(uid: string, cloud: CloudCallOptions = {}): Promise<SharedPlan[]> {
  const boats = await listFriendBoats({...cloud, uid});
  const plans = await Promise.all(
    boats.map(async ({vid, vesselName}): Promise<SharedPlan | null> => {
      try {
        const plan = await readFloatPlan(vid, cloud);
        if (!plan || plan.waypoints.length === 0) return null;
        const accessEnd = await myFloatPlanAccessEnd(vid, {...cloud, uid});
        return {vid, vesselName, plan, accessEnd};
      } catch {
        return null;
      }
    }),
  );
  return plans.filter((plan): plan is SharedPlan => plan !== null);
}

const pointText = (w: Route['waypoints'][number]) => w.name.trim() || positionText(w.lat, w.lon);

function PlanMap({plan}: {plan: Route}) {
  const view = planView(plan);
  if (!view) return null;
  return (
    <>
      <MiniMap
        lat={view.lat}
        lon={view.lon}
        zoom={view.zoom}
        showVessel={false}
        route={plan.waypoints}
        markers={plan.waypoints.map((w, index) => ({
          id: w.id,
          lat: w.lat,
          lon: w.lon,
          color: '#f59e0b',
          label: `Waypoint ${index + 1}: ${pointText(w)}`,
          glyph: String(index + 1),
        }))}
      />
      <ol className="shared-plan-points">
        {plan.waypoints.map((w) => (
          <li key={w.id}>
            <span>{w.name.trim() || '—'}</span> <span>{positionText(w.lat, w.lon)}</span>
          </li>
        ))}
      </ol>
    </>
  );
}

function PlanEntry({entry, unit}: {entry: SharedPlan; unit: DistanceUnit}) {
  const [open, setOpen] = useState(false);
  const {plan} = entry;
  const summary = routeSummary(plan);
  const last = plan.waypoints.at(-1);
  return (
    <li className="shared-plan">
      <h4>{sharedPlanTitle(plan)}</h4>
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? 'Hide route' : 'Show route'}
      </button>
      <p>{`${entry.vesselName ?? 'A friend’s boat'} · published ${formatDateTime(plan.updatedAt)}`}</p>
      <p>
        <span>{formatDistance(summary.distanceM, unit)}</span>{' '}
        <span>
          {summary.durationSec === null
            ? 'No passage time in this plan'
            : `${formatDuration(summary.durationSec)} running`}
        </span>
        {plan.plannedSpeedKts !== null && <span>{` at ${formatSpeed(plan.plannedSpeedKts, unit)}`}</span>}
      </p>
      {last && (
        <p>
          {`To ${pointText(last)} · ${
            summary.arriveAt === null
              ? 'expected arrival not given in this plan'
              : `expected ${formatDateTime(summary.arriveAt)}`
          }`}
        </p>
      )}
      {entry.accessEnd !== null && <p>{`Your access to this plan ends ${formatDateTime(entry.accessEnd)}.`}</p>}
      {open && <PlanMap plan={plan} />}
    </li>
  );
}

export function SharedFloatPlansCard({uid, now = Date.now, cloud = {}}: SharedFloatPlansCardProps) {
  const [plans, setPlans] = useState<SharedPlan[] | null>(null);
  const [clock, setClock] = useState(now);

  // biome-ignore lint/correctness/useExhaustiveDependencies: the user is what the list is read for
  useEffect(() => {
    if (!uid) {
      setPlans(null);
      return;
    }
    let gone = false;
    let timer: ReturnType<typeof setInterval> | null = null;
    const load = () => {
      loadSharedPlans(uid, cloud).then(
        (loaded) => {
          if (!gone) setPlans(loaded);
        },
        () => {},
      );
    };
    const follow = () => {
      if (timer !== null) clearInterval(timer);
      timer = null;
      if (document.visibilityState === 'hidden') return;
      load();
      timer = setInterval(load, SHARED_PLANS_RELOAD_MS);
    };
    follow();
    document.addEventListener('visibilitychange', follow);
    return () => {
      gone = true;
      if (timer !== null) clearInterval(timer);
      document.removeEventListener('visibilitychange', follow);
    };
  }, [uid]);

  useEffect(() => {
    const timer = setInterval(() => setClock(now()), SHARED_PLANS_CLOCK_MS);
    return () => clearInterval(timer);
  }, [now]);

  const shown = plans ? visiblePlans(plans, clock) : [];
  if (shown.length === 0) return null;
  const unit = loadPlannerSettings().distanceUnit;
  return (
    <section className="glass-card shared-plans" aria-label={SHARED_TITLE}>
      <h3>
        {SHARED_TITLE} <span>{shown.length}</span>
      </h3>
      <p>{SHARED_NOTE}</p>
      <ul>
        {shown.map((entry) => (
          <PlanEntry key={entry.vid} entry={entry} unit={unit} />
        ))}
      </ul>
    </section>
  );
}
