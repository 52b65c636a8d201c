// What the flood alarm says, word for word: what happened (which sensor reports water, since when)
// and where each valve's close stands, never what was only asked of it.

import {formatTime} from '../../vessel/time';

export const FLOOD_TITLE = 'CRITICAL';
export const OVERLAY_TITLE = 'Flood Detected!';
export const OVERLAY_ICONS = '🌊 🚨 🌊';
export const ACKNOWLEDGE = 'Acknowledge & Silence Alarm';
export const UNNAMED_SENSOR = 'A flood sensor';
export const FLOOD_LISTEN_FAILED = 'Failed to setup flood listener:';

/** The sensor's line: who reports water, and since when. */
export const floodLine = (name: string, since: number) =>
  name === ''
    ? `${UNNAMED_SENSOR} reported water at ${formatTime(since)}.`
    : `${name} reports water since ${formatTime(since)}.`;

export const DRY_AGAIN = 'The sensors read dry again.';
export const NO_VALVE = 'No valve is set up to stop the water — check the boat now.';

/** The alarm's body: what happened and where the valves stand as it is raised. */
export function floodBody(name: string, valves: number): string {
  const who = name === '' ? `${UNNAMED_SENSOR} reported water.` : `${name} reports water.`;
  if (valves === 0) return `${who} ${NO_VALVE}`;
  const which = valves === 1 ? 'the valve' : `the ${valves} valves`;
  return `${who} Closing ${which} — not confirmed yet, so the water may still be running.`;
}

/** The sensor's line in its own log once it reads dry. */
export const dryLine = (name: string) => `${name === '' ? UNNAMED_SENSOR : name} reads dry again.`;

export const MAY_STILL_RUN = 'the water may still be running';

/** Where one valve's close for the flood stands. */
export function closeLine(valve: string, close: CloseWords): string {
  switch (close.state) {
    case 'closed':
      return `${valve}: closed — it reports no water running.`;
    case 'failed':
      return `${valve}: the close failed${close.detail ? ` (${close.detail})` : ''} — ${MAY_STILL_RUN}.`;
    case 'retrying':
      return `${valve}: the close has not taken yet${retryWords(close)} — ${MAY_STILL_RUN}.`;
    case 'sent':
      return `${valve}: close sent, waiting for the valve to confirm — ${MAY_STILL_RUN}.`;
    default:
      return `${valve}: closing — ${MAY_STILL_RUN} until it confirms.`;
  }
}

export interface CloseWords {
  state: 'asked' | 'sent' | 'retrying' | 'closed' | 'failed';
  detail: string;
  attempts: number;
  nextTryAt: number | null;
}

function retryWords({attempts, nextTryAt, detail}: CloseWords): string {
  const parts = [
    ...(detail ? [detail] : []),
    ...(attempts > 0 ? [`${attempts} ${attempts === 1 ? 'try' : 'tries'}`] : []),
    ...(nextTryAt !== null ? [`next at ${formatTime(nextTryAt)}`] : []),
  ];
  return parts.length > 0 ? ` (${parts.join(', ')})` : '';
}

/** The dashboard's short word for a valve whose close for a flood is not confirmed. */
export const closeBadge = (state: CloseWords['state']) =>
  state === 'failed' ? 'CLOSE FAILED' : state === 'closed' ? 'CLOSED' : 'CLOSING';
export const FLOOD_SECONDARY = 'Flood — the water may still be running';

/** The flood's item among the issues: the sensor's reading and what stands of the closes. */
export const floodIssue = (summary: string) => `FLOOD · Wet${summary ? ` — ${summary}` : ''}`;
