// The valve views' own sentences: the command road's log lines and failures, the holds, run
// control, the alarms and the card.

import {formatCountdown, formatTime} from '../../vessel/time';

export const EXECUTOR_REASONS = {
  notRegistered: 'No hub on this vessel — sending the command directly.',
  notReachable: 'The hub did not answer — sending the command directly this time.',
  noLinkTap: 'This hub does not run valve control yet — sending the command directly.',
  hub: 'Sending through the hub, which owns this valve.',
} as const;

/** Why no hub took a command, said alone: where the command cannot go on directly. */
export const HUB_FACTS = {
  notRegistered: 'No hub on this vessel.',
  notReachable: 'The hub did not answer.',
  noLinkTap: 'This hub does not run valve control yet.',
  hub: 'Sending through the hub, which owns this valve.',
} as const;

/** An open no hub took: why, and that the valve opens only through a hub. */
export const openNotSent = (fact: string) =>
  fact === HUB_FACTS.notRegistered
    ? `${fact} The valve opens only through the boat's hub: add one in Settings → Devices.`
    : `${fact} The valve opens only through the hub: check it is powered and on this network.`;

export const closeSentThroughHub = (action: 'open' | 'close') =>
  `${action === 'open' ? 'Open' : 'Close'} command sent through the hub, which owns this valve.`;
export const HUB_COULD_NOT_RUN = (message: string) =>
  `The hub could not run that command (${message}) — sending it directly instead.`;
/** A line of the valve's log: where the hub's own close of it for a flood stands now. */
export const hubFloodClose = (line: string) => `Flood close by the hub — ${line}`;
export const NO_HUB_TOOK_OPEN =
  'No hub took that command, and the app no longer opens the valve directly. Check the hub is powered and on this network.';
export const NO_ROUTE_TO_VALVE =
  'No route to the valve: no hub is answering and no gateway address is set. Set the gateway address, or install a hub on the vessel.';
export const DIRECT_STOP_RECEIVED = 'Local API Stop command received by Gateway.';
export const CLOSE_FAILED = (message: string) => `API Stop command failed: ${message}`;
export const START_FAILED = (message: string) => `API Start command failed: ${message}`;

// ---- no hub ----
export const NO_HUB_CARD =
  "No hub on this vessel: the valve is read and opened through the boat's hub. Add one in Settings → Devices → + Add a device.";
export const START_NEEDS_HUB = "Starting a run needs the boat's hub, and this vessel has none yet.";

// ---- a start during a flood ----
export const REOPEN_TITLE = 'A flood is going on';
export const reopenQuestion = (valve: string) => `Open ${valve} anyway? The water may run into the flood.`;
export const OPEN_ANYWAY = 'Open anyway';
export const KEEP_CLOSED = 'Keep it closed';
export const openedDuringFlood = (wet: string) => `Opened deliberately during a flood: ${wet}`;
export const KEPT_CLOSED = 'Kept closed: a flood is going on.';
export const FOLLOW_UP_HELD = 'Not started: a flood is going on, so only a person opens the valve.';

// ---- holds ----
export const HOLD_WAITING = 'Waiting for the hub to reconnect…';
export const HOLD_EXPIRED = 'Not sent — the hub didn’t reconnect in time';
export const HOLD_FAILED = 'Not sent — the connection to the hub dropped';
export const HOLD_CANCELLED = 'Cancelled — not sent';
export const HOLD_SUPERSEDED = 'Replaced by a newer command';
export const holdCountdown = (ms: number) => `${formatCountdown(ms)} left`;

// ---- run control ----
export const MONITOR_REFUSED = '🔒 Monitor-only access — controls are disabled for your account.';
export const overMaximum = (m: number, max: number) =>
  `Requested ${m} min exceeds the gateway's ${max}-minute maximum — running for ${max} minutes.`;
/** A figure of the log as a person reads it: a tenth at most (a gallon is 3.785412… litres). */
const tenths = (n: number) => String(Math.round(n * 10) / 10);
export const startingRun = (m: number, litres: number) =>
  `Sending API command: START watering. Duration: ${tenths(m)}m, Limit: ${tenths(litres)}L`;
export const LIMIT_STOP = '⚠️ Valve turned off due to limit reached.';
export const FLOOD_STOP = '🌊 Flood reported — closing the valve.';
export const FLOOD_CLOSE_CONFIRMED = 'Valve closed for the flood — it reports no water running.';
export const FLOOD_STILL_RUNNING = 'The valve still reports water running after the close for the flood.';
export const floodCloseFailed = (message: string) =>
  `The valve could not be closed for the flood: ${message} — the water may still be running.`;
export const MANUAL_STOP = '⚠️ Manual valve turn off initiated.';
export const AUTO_RESTART = 'Timer expired. Auto-restart is ON. Restarting Normal Run profile in 5 seconds...';
export const AUTO_RESTART_SKIPPED = 'Valve closed manually before timer expired. Auto-restart skipped.';
export const AUTO_RESTART_HELD = 'Auto-restart skipped: this valve was closed for a flood or a limit.';
export const FLOOD_RETRY = 'Trying the close for the flood again.';
export const takeOver = (m: number, volume: number, unit: string) =>
  `Manual valve open detected — overriding with Normal Run (${m}m, ${volume} ${unit} limit).`;
export const NOT_METERING =
  '⚠️ This valve is not reporting water volume, so the volume limit cannot be enforced. Only the run’s time limit is holding this cycle. (LinkTap meters flow on the G2 and G2S models only.)';
export const SOFTWARE_CUTOFF = 'Target volume limit reached. Sending software-enforced stop command.';
export const HAND_OVER = 'Washdown complete! Resuming Normal Run profile without shutting off valve...';
export const delayedStart = (m: number, s: number) => `Delayed start activated. Tank fill will start in ${m}m ${s}s.`;

// ---- live state ----
export const HUB_NOT_WATCHING = 'this hub does not watch that valve';
export const hubNotWatching = (devId: string) => `The hub answers, but does not watch the valve ${devId}.`;
export const hubSilentSince = (at: number) => `The hub has not answered on this network since ${formatTime(at)}.`;
export const hubNotAnswering = (detail: string) => `The hub does not answer on this network (${detail}).`;
export const HUB_READ_FAILED = 'Hub read failed, falling back to the worker cache';
export const POLLING_FAILED =
  'Polling failed: Ensure Local IP or Cloud Credentials are configured correctly and network is reachable.';
export const connectFailed = (native: boolean, message: string) =>
  `Failed to connect to gateway ${native ? '(Native Proxy)' : '(Browser)'}: ${message}`;
export const DASHBOARD_INITIALIZED = 'Dashboard initialized.';

// ---- alarms ----
export const LINK_LOST = 'The valve lost its radio link to the LinkTap gateway.';
export const LOW_BATTERY_TITLE = 'Low Battery';
export const lowBatteryBody = (b: number) => `Gateway battery is low (${b}%).`;
export const OPENED_TITLE = 'Water Valve Opened';
export const openedAlarmBody = (mode: string) => `Water flow has started — and the vessel is in ${mode} mode.`;
export const OPENED_BODY = 'Water flow has started.';
export const CLOSED_TITLE = 'Water Valve Closed';
export const CLOSED_BODY = 'Water flow has stopped.';
