// The Alerts screen: whether anything is wrong on the boat right now and what happened lately —
// the open cloud alarm episodes, the watch alarms going on, the devices that need attention, what
// the marina's staff acknowledged, and the vessel's recent events. It reads again on every
// "settings_updated" (and the watch alarms on "watch_alarm_changed").

import './screens.css';

import {useEffect, useState} from 'react';

import {emitWindowEvent} from '../../base/events';
import {asList, parseJson} from '../../base/json';
import {useStored, useStoredText} from '../../base/use_stored';
import {useWindowEvent} from '../../base/use_window_event';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {cloudSession} from '../../cloud/session';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {formatAge} from '../../vessel/location';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {OpenAlarmsCard, type OpenAlarmsCardProps} from '../episodes/OpenAlarmsCard';
import {type AlertEvent, collectEvents, mergeIssues, recentIssues, summaryDevices} from '../watch_alarms/alert_summary';
import {WATCH_ALARM_LABELS} from '../watch_alarms/texts';
import {activeWatchAlarms} from '../watch_alarms/watch_alarms';
import {LIVE_ITEM_WATCHERS, type LiveItemWatcher, useLiveItems} from './live_items';
import {MarinaAcksCard} from './MarinaAcksCard';
import {
  ALERTS_TITLE,
  ALL_NORMAL,
  ALL_NORMAL_REST,
  activeNowTitle,
  BACK_TO_VESSEL,
  EVENT_STYLES,
  NO_EVENTS,
  NOTIFICATION_PREFERENCES,
  NOW,
  needsAttentionTitle,
  RECENT_EVENTS,
  STARTED,
} from './texts';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);

/** Each event with a key of its own: two lines of a device may share their time. */
function keyed(events: readonly AlertEvent[]): {key: string; event: AlertEvent}[] {
  const seen = new Map<string, number>();
  return events.map((event) => {
    const base = `${event.deviceId}:${event.ts}`;
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    return {key: `${base}:${count}`, event};
  });
}

// The relative ages go stale while the screen stays open.
const AGE_TICK_MS = 30000;

export interface AlertsScreenProps extends Pick<OpenAlarmsCardProps, 'blocked' | 'onReport'> {
  cloud?: CloudCallOptions;
  /** The watchers of live device state; those of the app by default. */
  watchers?: readonly LiveItemWatcher[];
  clock?: () => number;
  /** The page address's query, for a highlighted marina alarm. */
  query?: string;
}

export function AlertsScreen({
  cloud,
  watchers = LIVE_ITEM_WATCHERS,
  clock = Date.now,
  query = window.location.search,
  blocked,
  onReport,
}: AlertsScreenProps) {
  const vid = useStoredText(ACTIVE_VEHICLE_KEY) ?? '';
  const devices = useStored(DEVICES_KEY, parseDevices);
  const [now, setNow] = useState(clock);
  const [watchAlarms, setWatchAlarms] = useState(activeWatchAlarms);
  // Bumped on every change of the stored logs, so that they are read again.
  const [, setRevision] = useState(0);
  useWindowEvent('settings_updated', () => {
    setRevision((revision) => revision + 1);
    setNow(clock());
  });
  useWindowEvent('watch_alarm_changed', () => {
    setWatchAlarms(activeWatchAlarms());
    setNow(clock());
  });
  useEffect(() => {
    const timer = setInterval(() => setNow(clock()), AGE_TICK_MS);
    return () => clearInterval(timer);
  }, [clock]);
  const {items, report} = useLiveItems();

  // The logs are read on every render: a render follows each change that can touch them.
  const events = collectEvents(summaryDevices(devices, vid));
  const issues = mergeIssues(items, recentIssues(events, now));

  return (
    <div className="alerts-screen">
      {watchers.flatMap((watcher) =>
        devices
          .filter((device) => watcher.accepts(device))
          .map((device) => <watcher.Watcher key={`${watcher.name}:${device.id}`} device={device} report={report} />),
      )}
      <div className="alerts-head">
        <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'systems')}>
          {BACK_TO_VESSEL}
        </button>
        <h1>{ALERTS_TITLE}</h1>
        <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'settings')}>
          {NOTIFICATION_PREFERENCES}
        </button>
      </div>

      <OpenAlarmsCard cloud={cloud} blocked={blocked} onReport={onReport} />

      {watchAlarms.length > 0 && (
        <section className="glass-card alerts-section" aria-label={activeNowTitle(watchAlarms.length)}>
          <h2>{activeNowTitle(watchAlarms.length)}</h2>
          <ul className="alerts-list">
            {watchAlarms.map((alarm) => {
              const {icon, label} = WATCH_ALARM_LABELS[alarm.kind];
              return (
                <li key={alarm.kind}>
                  <span aria-hidden="true">{icon}</span> <strong>{label}</strong>
                  {` — ${alarm.message} `}
                  <span className="alerts-age">{`${STARTED}${formatAge(alarm.since, now)}`}</span>
                </li>
              );
            })}
          </ul>
        </section>
      )}

      {issues.length > 0 ? (
        <section className="glass-card alerts-section" aria-label={needsAttentionTitle(issues.length)}>
          <h2>{needsAttentionTitle(issues.length)}</h2>
          <ul className="alerts-list">
            {issues.map((issue) => {
              const style = EVENT_STYLES[issue.type];
              return (
                <li key={issue.deviceId}>
                  <span aria-hidden="true" style={{color: style.colour}}>
                    {style.icon}
                  </span>{' '}
                  <strong>{issue.deviceName}</strong>
                  {` — ${issue.message} `}
                  <span className="alerts-age">{issue.ts === null ? NOW : formatAge(issue.ts, now)}</span>
                </li>
              );
            })}
          </ul>
        </section>
      ) : (
        watchAlarms.length === 0 && (
          <p className="glass-card alerts-all-normal">
            <strong>{ALL_NORMAL}</strong>
            {ALL_NORMAL_REST}
          </p>
        )
      )}

      <MarinaAcksCard uid={cloudSession().uid()} vid={vid} now={now} query={query} />

      <section className="glass-card alerts-section" aria-label={RECENT_EVENTS}>
        <h2>{RECENT_EVENTS}</h2>
        {events.length === 0 ? (
          <p className="alerts-empty">{NO_EVENTS}</p>
        ) : (
          <ul className="alerts-list alerts-events">
            {keyed(events).map(({key, event}) => {
              const style = EVENT_STYLES[event.type];
              return (
                <li key={key} className="alerts-event">
                  <span aria-hidden="true" style={{color: style.colour}}>
                    {style.icon}
                  </span>
                  <span className="alerts-event-device">{event.deviceName}</span>
                  <span className="alerts-event-message">{event.message}</span>
                  <span className="alerts-age">{formatAge(event.ts, now)}</span>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}
