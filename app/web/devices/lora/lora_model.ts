// The LoRa sensors' rules: what a typed DevEUI, AppKey and name must be, how the station's list
// and relay views read, and the outlet's command state with its buttons and status line.

import {isRecord} from '../../base/json';
import {LORA_TEXTS as T} from './texts';

export const NAME_LIMIT = 60;

export type Checked = {ok: true; value: string} | {ok: false; error: string};

export function checkDevEui(typed: string): Checked {
  const trimmed = typed.trim();
  if (/^[0-9a-f]{16}$/i.test(trimmed)) return {ok: true, value: trimmed.toUpperCase()};
  const bare = trimmed.replace(/[\s:-]/g, '').toUpperCase();
  return /^[0-9A-F]{16}$/.test(bare) ? {ok: true, value: bare} : {ok: false, error: T.devEui};
}

export function checkAppKey(typed: string): Checked {
  const bare = typed.replace(/[\s:-]/g, '').toUpperCase();
  return /^[0-9A-F]{32}$/.test(bare) ? {ok: true, value: bare} : {ok: false, error: T.appKey};
}

/** An optional name when adding, a required one when renaming. */
export function checkName(typed: string, required: boolean): Checked {
  const name = typed.trim();
  if (required && name === '') return {ok: false, error: T.enterName};
  if (name.length > NAME_LIMIT) return {ok: false, error: T.nameTooLong(NAME_LIMIT)};
  return {ok: true, value: name};
}

export interface LoraSensor {
  devEui: string;
  name: string;
  catalogId: string;
  role: string;
  joined: boolean;
  lastSeenAt: number;
  battery: number | null;
  rssi: number | null;
  snr: number | null;
  signalWeak: boolean;
  relay: RelayView | null;
}

export type CommandState = 'pending' | 'sent' | 'confirmed' | 'failed' | 'expired';
const COMMAND_STATES: readonly string[] = ['pending', 'sent', 'confirmed', 'failed', 'expired'];

export interface RelayCommand {
  id: string;
  want: 'on' | 'off';
  state: CommandState;
  requestedAt: number;
  expiresAt: number;
  sends: number;
  sentAt?: number;
  doneAt?: number;
}

export interface RelayView {
  on: boolean | null;
  reportedAt?: number;
  command: RelayCommand | null;
}

const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const str = (value: unknown): string => (typeof value === 'string' ? value : '');

function readCommand(value: unknown): RelayCommand | null {
  if (!isRecord(value)) return null;
  const {id, want, state} = value;
  const requestedAt = num(value.requestedAt);
  const expiresAt = num(value.expiresAt);
  if (typeof id !== 'string' || id === '' || (want !== 'on' && want !== 'off')) return null;
  if (typeof state !== 'string' || !COMMAND_STATES.includes(state) || requestedAt === null || expiresAt === null)
    return null;
  const command: RelayCommand = {
    id,
    want,
    state: state as CommandState,
    requestedAt,
    expiresAt,
    sends: num(value.sends) ?? 0,
  };
  const sentAt = num(value.sentAt);
  const doneAt = num(value.doneAt);
  if (sentAt !== null) command.sentAt = sentAt;
  if (doneAt !== null) command.doneAt = doneAt;
  return command;
}

export function readRelayView(value: unknown): RelayView | null {
  if (!isRecord(value)) return null;
  const view: RelayView = {on: typeof value.on === 'boolean' ? value.on : null, command: readCommand(value.command)};
  const reportedAt = num(value.reportedAt);
  if (reportedAt !== null) view.reportedAt = reportedAt;
  return view;
}

export function readLoraSensor(value: unknown): LoraSensor | null {
  if (!isRecord(value) || typeof value.devEui !== 'string' || value.devEui === '') return null;
  return {
    devEui: value.devEui.toUpperCase(),
    name: str(value.name),
    catalogId: str(value.catalogId),
    role: str(value.role),
    joined: value.joined === true,
    lastSeenAt: num(value.lastSeenAt) ?? 0,
    battery: num(value.battery),
    rssi: num(value.rssi),
    snr: num(value.snr),
    signalWeak: value.signalWeak === true,
    relay: readRelayView(value.relay),
  };
}

const fold = (text: string) => text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

/** The list's sensors, by name (else DevEUI), ignoring case and accents. */
export function readLoraList(answer: unknown): LoraSensor[] {
  const list =
    isRecord(answer) && Array.isArray(answer.sensors)
      ? answer.sensors
      : isRecord(answer) && Array.isArray(answer.devices)
        ? answer.devices
        : [];
  const sensors = list.map(readLoraSensor).filter((s): s is LoraSensor => s !== null);
  return sensors.sort((a, b) => fold(a.name || a.devEui).localeCompare(fold(b.name || b.devEui)));
}

export type EffectiveState = 'idle' | CommandState;

export function effectiveState(view: RelayView | null, now: number): EffectiveState {
  const command = view?.command;
  if (!command) return 'idle';
  if ((command.state === 'pending' || command.state === 'sent') && now >= command.expiresAt) return 'expired';
  return command.state;
}

export const isInFlight = (state: EffectiveState) => state === 'pending' || state === 'sent';

/** Which of "Turn on" and "Turn off" to offer. */
export function relayButtons(view: RelayView, now: number): ('on' | 'off')[] {
  const state = effectiveState(view, now);
  if (isInFlight(state) && view.command) return [view.command.want === 'on' ? 'off' : 'on'];
  if (view.on === true) return ['off'];
  if (view.on === false) return ['on'];
  return ['on', 'off'];
}

export function relayStatusLine(view: RelayView | null, now: number): string | null {
  const state = effectiveState(view, now);
  const on = view?.command?.want === 'on';
  switch (state) {
    case 'pending':
      return on ? T.pendingOn : T.pendingOff;
    case 'sent':
      return on ? T.sentOn : T.sentOff;
    case 'confirmed':
      return on ? T.confirmedOn : T.confirmedOff;
    case 'failed':
      return on ? T.failedOn : T.failedOff;
    case 'expired':
      return T.expired;
    default:
      return null;
  }
}
