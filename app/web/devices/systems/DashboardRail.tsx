// The dashboard's rail: the vessel's position card where one is mounted, every tile device with its
// level's word, and the vessel's recent activity with the way to all of it.

import type {ComponentType} from 'react';

import type {VesselDevice} from '../../vessel/vehicle_manager';
import type {ActivityLine} from './dashboard_slots';
import {EventLine} from './EventLine';
import {LEVEL_WORDS, type Level, NO_DEVICES_STATUS, NO_EVENTS, RECENT_ACTIVITY, SYSTEM_STATUS, VIEW_ALL} from './texts';
import {deviceLabel, tileLook} from './tiles';

export interface DashboardRailProps {
  location?: ComponentType;
  devices: readonly VesselDevice[];
  levels: ReadonlyMap<string, Level>;
  /** The first lines of the vessel's activity, newest first. */
  activity: readonly ActivityLine[];
  now: number;
  onAll: () => void;
}

export function DashboardRail({location: Location, devices, levels, activity, now, onAll}: DashboardRailProps) {
  return (
    <aside className="dashboard-rail">
      {Location ? <Location /> : null}
      <section className="rail-card" aria-label={SYSTEM_STATUS}>
        <h2>{SYSTEM_STATUS}</h2>
        {devices.length === 0 && <p>{NO_DEVICES_STATUS}</p>}
        <ul>
          {devices.map((device) => {
            const word = LEVEL_WORDS[levels.get(device.id) ?? 'none'];
            return (
              <li key={device.id}>
                <span aria-hidden="true">{tileLook(device).icon}</span> {deviceLabel(device)}{' '}
                <span style={{color: word.color}}>{word.word}</span>{' '}
                <span className="status-dot" style={{background: word.color}} aria-hidden="true" />
              </li>
            );
          })}
        </ul>
      </section>
      <section className="rail-card" aria-label={RECENT_ACTIVITY}>
        <h2>{RECENT_ACTIVITY}</h2>
        {activity.length === 0 ? (
          <p>{NO_EVENTS}</p>
        ) : (
          <ul>
            {activity.map((line) => (
              <li key={line.key}>
                <EventLine event={line} now={now} />
              </li>
            ))}
          </ul>
        )}
        <button type="button" className="btn-link" onClick={onAll}>
          {VIEW_ALL}
        </button>
      </section>
    </aside>
  );
}
