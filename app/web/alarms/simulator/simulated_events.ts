// The event simulator's canned vessel events, for testing without hardware: each writes one line
// into the event log of one of the demo vessel's devices ("demo-…"), so they show on a vessel that
// has those devices, and announces the change so that the views read the logs again.

import {emitSettingsUpdated} from '../../base/events';
import type {LogType} from '../engine/alarm_engine';
import {appendEventLog} from '../watch_alarms/event_log';

export type SimulatedCategory = 'Water' | 'Power' | 'Flood' | 'Climate';

export interface SimulatedEvent {
  id: string;
  label: string;
  icon: string;
  category: SimulatedCategory;
  /** The colour of its button. */
  tone: LogType;
  logId: string;
  type: LogType;
  message: string;
}

const event = (
  id: string,
  label: string,
  icon: string,
  category: SimulatedCategory,
  logId: string,
  type: LogType,
  message: string,
): SimulatedEvent => ({id, label, icon, category, tone: type, logId, type, message});

export const SIMULATED_EVENTS: readonly SimulatedEvent[] = [
  event(
    'valve-open',
    'Valve opened',
    '💧',
    'Water',
    'demo-valve',
    'info',
    'Fresh-water valve opened — flowing 7.9 L/min.',
  ),
  event('valve-close', 'Valve closed', '⏹️', 'Water', 'demo-valve', 'info', 'Fresh-water valve closed.'),
  event(
    'flood-on',
    'Flood alarm',
    '🚨',
    'Flood',
    'demo-flood',
    'danger',
    '🚨 Flood detected in the bilge — fresh-water valve auto-closed (safety shutoff).',
  ),
  event(
    'flood-clear',
    'Flood clear',
    '✅',
    'Flood',
    'demo-flood',
    'success',
    'Bilge dry again — flood cleared. Valve safe to reopen.',
  ),
  event(
    'shore-lost',
    'Shore power lost',
    '🔌',
    'Power',
    'demo-shore',
    'danger',
    'Shore power lost — 0 V at the inlet. Running on the house bank.',
  ),
  event(
    'shore-high',
    'Shore over-voltage',
    '⚡',
    'Power',
    'demo-shore',
    'warning',
    'Shore over-voltage — 133 V at the inlet.',
  ),
  event(
    'house-low',
    'House battery low',
    '🪫',
    'Power',
    'demo-house-batt',
    'danger',
    'House battery critical — 11.6 V. Shed loads.',
  ),
  event(
    'house-charge',
    'House charging',
    '🔋',
    'Power',
    'demo-house-batt',
    'success',
    'House battery charging — 14.1 V on solar/charger.',
  ),
  event(
    'engine-low',
    'Engine battery low',
    '🪫',
    'Power',
    'demo-engine-batt',
    'warning',
    'Engine battery low — 11.9 V.',
  ),
  event(
    'freeze',
    'Freeze warning',
    '🧊',
    'Climate',
    'demo-climate',
    'danger',
    '🧊 Cabin at 0.5 °C — freeze risk. Heater may have failed.',
  ),
  event(
    'heat',
    'Cabin heat',
    '🥵',
    'Climate',
    'demo-climate',
    'warning',
    'Cabin hot — 36 °C. Ventilation recommended.',
  ),
  event(
    'reefer-warm',
    'Reefer warming',
    '🌡️',
    'Climate',
    'demo-fridge',
    'warning',
    'Reefer warming — 11 °C. Check the box / power.',
  ),
];

/** What "Fire all" fires, in this order. */
export const FIRE_ALL = ['flood-on', 'shore-lost', 'house-low', 'engine-low', 'freeze', 'reefer-warm', 'valve-open'];

export function simulatedEvent(id: string): SimulatedEvent | undefined {
  return SIMULATED_EVENTS.find((e) => e.id === id);
}

export function fireSimulatedEvent(simulated: SimulatedEvent, now: number = Date.now()): void {
  appendEventLog(simulated.logId, {ts: now, type: simulated.type, message: simulated.message});
  emitSettingsUpdated();
}

/** Fires the events of "Fire all", each a millisecond after the one before, so their order holds. */
export function fireAllSimulatedEvents(now: number = Date.now()): void {
  FIRE_ALL.forEach((id, n) => {
    const simulated = simulatedEvent(id);
    if (simulated) fireSimulatedEvent(simulated, now + n);
  });
}
