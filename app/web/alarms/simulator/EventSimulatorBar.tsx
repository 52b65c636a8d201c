// The testing aid under the app header: fires canned vessel events into the demo devices' event
// logs. It shows only where `simulatorVisible` says; its open or collapsed state stays on the device.

import './simulator.css';

import {useEffect, useState} from 'react';

import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import {useStoredText} from '../../base/use_stored';
import {fireAllSimulatedEvents, fireSimulatedEvent, SIMULATED_EVENTS, type SimulatedEvent} from './simulated_events';
import {
  CATEGORY_ORDER,
  FIRE_ALL_BUTTON,
  FIRE_ALL_LABEL,
  HIDE,
  LAST_FIRED_MS,
  RESET_BUTTON,
  RESET_LABEL,
  SHOW,
  SIMULATOR_COLLAPSED_KEY,
  SIMULATOR_FLAG_KEY,
  simulatorVisible,
  TITLE,
  TITLE_ICON,
  TITLE_REST,
  TONE_COLOURS,
} from './texts';

export interface EventSimulatorBarProps {
  /** The screen shown now. */
  view: string;
  /** The signed-in account's address. */
  email: string | null;
  clock?: () => number;
}

export function EventSimulatorBar({view, email, clock = Date.now}: EventSimulatorBarProps) {
  const flag = useStoredText(SIMULATOR_FLAG_KEY);
  const [collapsed, setCollapsed] = useState(() => localStore.text(SIMULATOR_COLLAPSED_KEY) === '1');
  const [lastFired, setLastFired] = useState<{label: string; at: number} | null>(null);
  useEffect(() => {
    if (!lastFired) return;
    const timer = setTimeout(() => setLastFired(null), LAST_FIRED_MS);
    return () => clearTimeout(timer);
  }, [lastFired]);
  if (!simulatorVisible(flag, email, view)) return null;

  const fired = (label: string) => setLastFired({label, at: clock()});
  const fire = (simulated: SimulatedEvent) => {
    fireSimulatedEvent(simulated, clock());
    fired(simulated.label);
  };
  const toggle = () => {
    localStore.setText(SIMULATOR_COLLAPSED_KEY, collapsed ? '0' : '1');
    setCollapsed(!collapsed);
  };

  return (
    <section className="event-simulator" aria-label={TITLE}>
      <div className="event-simulator-head">
        <span>
          {TITLE_ICON}
          <strong>{TITLE}</strong>
          {TITLE_REST}
        </span>
        {lastFired && <span className="event-simulator-fired" role="status">{`▶ ${lastFired.label}`}</span>}
        <button
          type="button"
          className="btn-secondary"
          onClick={() => {
            fireAllSimulatedEvents(clock());
            fired(FIRE_ALL_LABEL);
          }}
        >
          {FIRE_ALL_BUTTON}
        </button>
        <button
          type="button"
          className="btn-secondary"
          onClick={() => {
            emitSettingsUpdated();
            fired(RESET_LABEL);
          }}
        >
          {RESET_BUTTON}
        </button>
        <button type="button" className="btn-secondary" aria-expanded={!collapsed} onClick={toggle}>
          {collapsed ? SHOW : HIDE}
        </button>
      </div>
      {!collapsed &&
        CATEGORY_ORDER.map(({category, icon}) => (
          <fieldset key={category} className="event-simulator-group" aria-label={category}>
            <legend className="event-simulator-group-name">{`${icon} ${category}`}</legend>
            {SIMULATED_EVENTS.filter((e) => e.category === category).map((simulated) => (
              <button
                key={simulated.id}
                type="button"
                className="event-simulator-event"
                style={{background: TONE_COLOURS[simulated.tone]}}
                title={simulated.message}
                onClick={() => fire(simulated)}
              >
                {`${simulated.icon} ${simulated.label}`}
              </button>
            ))}
          </fieldset>
        ))}
    </section>
  );
}
