// One line of the vessel's events, as the issues and the recent activity show it: the kind's icon,
// the device and what happened, and how long ago.

import {formatAge} from '../../vessel/location';
import type {DashboardIssue} from './dashboard_slots';
import {ISSUE_ICONS} from './texts';

export function EventLine({event, now}: {event: DashboardIssue; now: number}) {
  return (
    <>
      {`${ISSUE_ICONS[event.type] ?? 'ℹ️'} ${event.deviceName} — ${event.message}`}
      {event.ts !== null ? <span className="dashboard-age">{` ${formatAge(event.ts, now)}`}</span> : null}
    </>
  );
}
