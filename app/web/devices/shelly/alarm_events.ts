// Which sensor event names are floods: the one rule the page holds, as the hub and the desktop
// app's receiver do. A name that carries "flood", "leak" or "alarm" is a flood, unless it is an
// all-clear (it ends in "_off" or ".off", or says "clear" or "inactive"), a measurement or a
// change, a notice about the sensor itself (its cable, a fault or error, its battery, being
// offline), a test (a word "test": "smoke.alarm_test", "alarm.test") or a mute. Letter case does
// not matter. Also the devices whose reports are alarms: those whose role names a flood, a leak or
// smoke.
// The twin of common/alarm_events.cpp; both are tested from common/testdata/alarm_events.json,
// which holds the real devices' event names.

const NOT_A_FLOOD_END = ['.measurement', '.change', '_off', '.off'];
// All-clears by their other names, and what a sensor says about itself.
const SENSOR_NOTICES = [
  'clear',
  'inactive',
  'unplugged',
  'disconnected',
  'cable',
  'fault',
  'error',
  'low_battery',
  'battery_low',
  'mute',
  'unmute',
  'offline',
];
const FLOOD_WORDS = ['flood', 'leak', 'alarm'];

export function isAlarmEvent(event: string): boolean {
  const name = event.toLowerCase();
  if (NOT_A_FLOOD_END.some((end) => name.endsWith(end))) return false;
  if (SENSOR_NOTICES.some((word) => name.includes(word))) return false;
  if (name.split(/[._\- ]/).includes('test')) return false;
  return FLOOD_WORDS.some((word) => name.includes(word));
}

/** A device whose reports are alarms: its role names a flood, a leak or smoke. */
export const isAlarmCritical = (role: unknown): boolean =>
  typeof role === 'string' && ['flood', 'leak', 'smoke'].some((word) => role.toLowerCase().includes(word));
